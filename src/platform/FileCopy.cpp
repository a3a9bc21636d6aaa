// Copies and whole-file writes: through an unnamed or temporary file in the destination,
// renamed over the real name only once whole, so that nothing partial ever stands there.

#include "platform/FileSystem.h"
#include "platform/OpenedFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velv {

namespace {

// A file in the folder `dirFd` without a name until it is linked in (where the file system
// can: not FUSE, FAT or network drives, which answer the open with an error). A kill leaves
// nothing behind, and giving it its name later costs one entry in the folder, not a
// temporary one and a rename. It is linked through /proc, so without /proc there is none.
bool OpenUnnamed(int dirFd, Fd& fd)
{
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    if (!linkable) return false;
    const int f = ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (f < 0) return false;
    fd.reset(f);
    return true;
}

int LinkUnnamed(int fd, int dirFd, const char* name)
{
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, dirFd, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Bytes a copy moves between two looks at its watch: small enough that a stop ends even a
// slow copy within a fraction of a second, large enough that the looks cost nothing.
constexpr qint64 kCopyChunk = qint64(8) << 20;
std::atomic<qint64> gCopyChunk{kCopyChunk};
std::atomic<int> gCopyPauseMs{0};
std::atomic<bool> gPretendShared{false};

bool KernelCopyRefused(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

int FromSource(int err)
{
    return err ? err | kSourceSide : 0;
}

// Failures of an in-kernel copy that may be either side's: the copy goes on by reads and
// writes, which tell the two apart. A full or read-only destination is the destination's.
bool EitherSide(int error)
{
    return error != ENOSPC && error != EDQUOT && error != EFBIG && error != EROFS && error != EINTR;
}

// One read and the writes it takes: the bytes moved, 0 at the end of `in`, -1 with errno
// (`readFailed` when the read gave it).
ssize_t ReadWriteOnce(int in, int out, QByteArray& buffer, bool& readFailed)
{
    const ssize_t got = ::read(in, buffer.data(), size_t(buffer.size()));
    readFailed = got < 0;
    if (got <= 0) return got;
    for (ssize_t done = 0; done < got;) {
        const ssize_t put = ::write(out, buffer.constData() + done, size_t(got - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return -1;
        }
        done += put;
    }
    return got;
}

// An in-kernel copy, else a plain read/write loop (copy_file_range is refused across some
// file systems), in chunks with a look at `watch` between them.
int CopyChunks(int in, int out, qint64 size, CopyWatch* watch, qint64& copied)
{
    const qint64 chunk = gCopyChunk.load(std::memory_order_relaxed);
    const int pauseMs = gCopyPauseMs.load(std::memory_order_relaxed);
    bool inKernel = true;
    bool readFailed = false;
    QByteArray buffer;
    for (;;) {
        ssize_t n = 0;
        if (inKernel) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(chunk), 0);
            if (n < 0 && ((copied == 0 && KernelCopyRefused(errno)) || EitherSide(errno))) {
                inKernel = false;
                buffer.resize(qsizetype(std::min<qint64>(chunk, 1 << 20)));
                continue;
            }
        } else {
            n = ReadWriteOnce(in, out, buffer, readFailed);
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return readFailed ? FromSource(errno) : errno;
        if (n == 0) return 0;
        copied += n;
        // The last chunk of a file asks nothing: a file of one chunk never does.
        if (!watch || copied >= size) continue;
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        if (watch->CopyCancelled()) return ECANCELED;
        watch->CopyProgress(copied, size);
    }
}

// A reflink where the file system shares blocks (atomic and quick: nothing to watch), else
// the copy in chunks. `size` is the source's size at the open; `copied` receives the size
// of what arrived in `out`; `shared` tells whether it was the reflink.
int CopyContent(int in, int out, qint64 size, CopyWatch* watch, qint64& copied, bool& shared)
{
    copied = 0;
    shared = false;
    if (::ioctl(out, FICLONE, in) == 0) {
        struct stat st;
        if (::fstat(out, &st) != 0) return errno;
        copied = qint64(st.st_size);
        shared = true;
        return 0;
    }
    const int err = CopyChunks(in, out, size, watch, copied);
    shared = !err && gPretendShared.load(std::memory_order_relaxed);
    return err;
}

// FAT and exFAT drives keep no permission bits and refuse to set them; the copy's content
// and time are whole all the same.
bool NoModeBits(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
}

// A share refuses to replace a file that another computer has open (SMB answers EBUSY).
// Such a reader holds it for moments; copying the whole file once more would cost far more
// than waiting, and would take the temporary file away under the other computer's eyes.
int RenameReplacing(int dirFd, const char* from, const char* to)
{
    for (int waitMs = 25;; waitMs *= 2) {
        if (::renameat(dirFd, from, dirFd, to) == 0) return 0;
        if (errno != EBUSY || waitMs > 3200) return errno;
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
}

// Closes the temporary file, renames it to `target`; removes it when any step failed.
int FinishTemp(int err, Fd& fd, int dirFd, const QByteArray& tempName, const QByteArray& target)
{
    const int closeErr = fd.close();
    if (!err) err = closeErr;
    if (!err) {
        err = RenameReplacing(dirFd, tempName.constData(), target.constData());
        // The folder took the temporary file, so it is writable and has room: what it
        // refuses is the name (a character a FAT or exFAT drive cannot hold). That costs
        // this one file, not the rest of the copy.
        if (err == EPERM || err == EINVAL) err = EILSEQ;
    }
    if (err) ::unlinkat(dirFd, tempName.constData(), 0);
    return err;
}

// Gives the unnamed file its name `target`. A file of that name is replaced as a temporary
// file's rename replaces it: the unnamed one takes a temporary name first.
int FinishUnnamed(int err, Fd& fd, int dirFd, const QByteArray& target)
{
    if (!err) {
        err = LinkUnnamed(fd.get(), dirFd, target.constData());
        if (err == EEXIST) {
            QByteArray tempName;
            err = WithTempName(
                tempName, {}, [&](const char* name) { return LinkUnnamed(fd.get(), dirFd, name); });
            if (!err) return FinishTemp(0, fd, dirFd, tempName, target);
        }
    }
    const int closeErr = fd.close();
    return err ? err : closeErr;
}

// The source of a copy: a regular file, not followed when it is a link.
// The file `name` of the folder open at `dirFd` (AT_FDCWD with a path for a file the user
// named): a link at the name is not followed.
struct CopySource
{
    int dirFd;
    QByteArray name;
};

int OpenCopySource(const CopySource& source, Fd& in, struct stat& st)
{
    // O_NONBLOCK keeps a named pipe from blocking the open; it is refused just below.
    in.reset(::openat(source.dirFd, source.name.constData(),
                      O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!in.valid()) return FromSource(errno);
    if (::fstat(in.get(), &st) != 0) return FromSource(errno);
    if (!S_ISREG(st.st_mode)) return FromSource(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return 0;
}

bool SameVersion(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A copy counts only when it holds the file as it was at the open. A network source that
// dies mid-read ends its reads early without an error, and one that can no longer be looked
// at afterwards is not known to have stayed the file that was opened.
int CheckWholeCopy(int in, const struct stat& atOpen, qint64 copied)
{
    struct stat after;
    if (::fstat(in, &after) != 0) return FromSource(errno);
    if (!SameVersion(atOpen, after)) return FromSource(EAGAIN);
    return copied == qint64(atOpen.st_size) ? 0 : FromSource(EIO);
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 with errno on failure.
ssize_t ReadFull(int fd, char* data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += n;
    }
    return ssize_t(done);
}

int CompareFiles(const CopySource& a, const CopySource& b, bool& same)
{
    same = false;
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    const Fd fa(::openat(a.dirFd, a.name.constData(), flags));
    if (!fa.valid()) return errno;
    const Fd fb(::openat(b.dirFd, b.name.constData(), flags));
    if (!fb.valid()) return errno;
    constexpr qsizetype kChunk = qsizetype(1) << 20;
    QByteArray bufA(kChunk, Qt::Uninitialized), bufB(kChunk, Qt::Uninitialized);
    for (;;) {
        const ssize_t na = ReadFull(fa.get(), bufA.data(), kChunk);
        const ssize_t nb = ReadFull(fb.get(), bufB.data(), kChunk);
        if (na < 0 || nb < 0) return errno;
        if (na != nb || std::memcmp(bufA.constData(), bufB.constData(), size_t(na)) != 0) return 0;
        if (na < kChunk) break;
    }
    same = true;
    return 0;
}

// O_NONBLOCK: a FIFO put in place of the file is never waited on.
void HintWillReadIn(int dirFd, const QByteArray& name)
{
    Fd fd(::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.valid()) ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_WILLNEED);
}

// `restamp`: the folder is on FUSE, where a driver may give a renamed file the current time
// (fusefat does); the time is set once more under the final name, or every copy there would
// look changed to the next run. A failure there costs at most that one more copy.
int CopyOnce(const CopySource& source, int dirFd, const QByteArray& name, bool restamp,
             CopyWatch* watch)
{
    Fd in;
    struct stat st;
    if (const int err = OpenCopySource(source, in, st)) return err;
    Fd out;
    QByteArray tempName;
    const bool unnamed = !restamp && OpenUnnamed(dirFd, out);
    if (!unnamed) {
        if (const int err = CreateTemp(dirFd, S_IRUSR | S_IWUSR, out, tempName)) return err;
    }
    qint64 copied = 0;
    bool shared = false;
    int err = CopyContent(in.get(), out.get(), qint64(st.st_size), watch, copied, shared);
    if (!err) err = CheckWholeCopy(in.get(), st, copied);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (!err && ::futimens(out.get(), times) != 0) err = errno;
    if (!err && ::fchmod(out.get(), st.st_mode & 07777) != 0 && !NoModeBits(errno)) err = errno;
    err = unnamed ? FinishUnnamed(err, out, dirFd, name)
                  : FinishTemp(err, out, dirFd, tempName, name);
    if (!err && restamp) ::utimensat(dirFd, name.constData(), times, AT_SYMLINK_NOFOLLOW);
    if (!err && shared && watch) watch->CopyShared();
    if (!err && watch) watch->CopyDone(copied);
    return err;
}

// A file written to while it is copied gives a copy that never existed as a whole: it is
// tried once more, then the old copy stays and the caller reports the file (EAGAIN).
int CopyIntoFolder(const CopySource& source, int dirFd, const QByteArray& name, bool onFuse,
                   CopyWatch* watch)
{
    const int err = CopyOnce(source, dirFd, name, onFuse, watch);
    return ErrnoOf(err) == EAGAIN ? CopyOnce(source, dirFd, name, onFuse, watch) : err;
}

// The folder of a path the user (or the settings) named: links are followed there.
int OpenFolderOfPath(const QByteArray& path, Fd& dir, QByteArray& name)
{
    const qsizetype slash = path.lastIndexOf('/');
    name = path.mid(slash + 1);
    dir.reset(::open(slash < 0    ? "."
                     : slash == 0 ? "/"
                                  : path.left(slash).constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.valid() ? 0 : errno;
}

} // namespace

int CopyFileInto(const QString& source, const DestFolder& folder, const QString& name,
                 CopyWatch* watch)
{
    return CopyIntoFolder({AT_FDCWD, NativePath(source)}, folder.fd(), NativePath(name),
                          folder.onFuse(), watch);
}

int CopyFileInto(const DestFolder& from, const QString& sourceName, const DestFolder& folder,
                 const QString& name, CopyWatch* watch)
{
    return CopyIntoFolder({from.fd(), NativePath(sourceName)}, folder.fd(), NativePath(name),
                          folder.onFuse(), watch);
}

int CopyFileReplacing(const QString& source, const QString& destination, CopyWatch* watch)
{
    Fd dir;
    QByteArray name;
    if (const int err = OpenFolderOfPath(NativePath(destination), dir, name)) return err;
    return CopyIntoFolder({AT_FDCWD, NativePath(source)}, dir.get(), name, OnFuse(dir.get()),
                          watch);
}

void SetCopyChunkForTests(qint64 bytes, int pauseMs)
{
    gCopyChunk.store(bytes > 0 ? bytes : kCopyChunk, std::memory_order_relaxed);
    gCopyPauseMs.store(bytes > 0 ? pauseMs : 0, std::memory_order_relaxed);
}

void PretendSharedCopiesForTests(bool on)
{
    gPretendShared.store(on, std::memory_order_relaxed);
}

namespace {

int WriteReplacingAt(int dirFd, const QByteArray& name, const QByteArray& bytes)
{
    Fd out;
    QByteArray tempName;
    // Created with 0666 so the user's umask decides, as for any new file.
    if (const int err = CreateTemp(dirFd, 0666, out, tempName, name)) return err;
    int err = WriteAll(out.get(), bytes);
    // The file it replaces may have been left by someone else, open to all: its mode is
    // kept only where it is closer than ours (a user who closed a settings file), and the
    // owner may always read and write what the program writes again.
    struct stat own, old;
    if (!err && ::fstat(out.get(), &own) == 0 &&
        ::fstatat(dirFd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode) &&
        ::fchmod(out.get(), (own.st_mode & old.st_mode & 0777) | S_IRUSR | S_IWUSR) != 0 &&
        !NoModeBits(errno))
        err = errno;
    return FinishTemp(err, out, dirFd, tempName, name);
}

} // namespace

int WriteFileReplacing(const QString& path, const QByteArray& bytes)
{
    Fd dir;
    QByteArray name;
    if (const int err = OpenFolderOfPath(NativePath(path), dir, name)) return err;
    return WriteReplacingAt(dir.get(), name, bytes);
}

int WriteFileReplacingIn(const DestFolder& folder, const QString& name, const QByteArray& bytes)
{
    return WriteReplacingAt(folder.fd(), NativePath(name), bytes);
}

int CompareContent(const QString& a, const QString& b, bool& same)
{
    return CompareFiles({AT_FDCWD, NativePath(a)}, {AT_FDCWD, NativePath(b)}, same);
}

int CompareContentIn(const DestFolder& a, const DestFolder& b, const QString& name, bool& same)
{
    return CompareFiles({a.fd(), NativePath(name)}, {b.fd(), NativePath(name)}, same);
}

void HintWillRead(const QString& path)
{
    HintWillReadIn(AT_FDCWD, NativePath(path));
}

void HintWillRead(const DestFolder& folder, const QString& name)
{
    HintWillReadIn(folder.fd(), NativePath(name));
}

} // namespace velv
