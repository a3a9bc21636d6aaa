#pragma once
// A thread that promises to change nothing on disk can have the kernel hold it to that:
// after SealThreadReadOnly, every attempt of the calling thread (and of threads it starts
// later) to write, make, remove or rename a file fails with EACCES, whatever the code that
// tries. The rest of the process is not affected; the seal ends with the thread.

namespace velv {

// False where the kernel offers no such seal (Landlock missing or disabled): the thread
// then runs as before, on its own promise.
bool SealThreadReadOnly();

} // namespace velv
