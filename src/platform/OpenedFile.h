#pragma once
// What the platform's file code shares inside the layer: an owned descriptor and the
// temporary files made relative to an opened folder. Not for the layers above, which work
// with DestFolder and the functions of FileSystem.h.

#include "platform/FileSystem.h"

#include <QByteArray>
#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace velv {

// Owns a file descriptor.
class Fd
{
public:
    explicit Fd(int fd = -1) : mFd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return mFd; }
    bool valid() const { return mFd >= 0; }
    // Closes now and answers the close's own error: a full NFS disk reports it there.
    int close()
    {
        const int rc = mFd >= 0 ? ::close(mFd) : 0;
        mFd = -1;
        return rc == 0 ? 0 : errno;
    }
    void reset(int fd = -1)
    {
        if (mFd >= 0) ::close(mFd);
        mFd = fd;
    }
    int release()
    {
        const int fd = mFd;
        mFd = -1;
        return fd;
    }

private:
    int mFd;
};

// `make(name)` (0 or errno) under fresh temporary names until one is free.
template <class Make> int WithTempName(QByteArray& tempName, const QByteArray& tag, Make make)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempName = NewTempName(tag);
        const int err = make(tempName.constData());
        if (err != EEXIST) return err;
    }
    return EEXIST;
}

// A new temporary file in the folder `dirFd` under a name that carries this process's id
// and a random part, so two runs writing into one folder never take the same name, and a
// later run can tell a leftover from a copy still being written. A `tag` (the name the
// file will take) is added where the name stays short enough: it lets any walk, on any
// computer, tell the program's own records being written from the files it copies.
int CreateTemp(int dirFd, mode_t mode, Fd& fd, QByteArray& tempName, const QByteArray& tag = {});

// Writes all of `bytes`; 0 or errno.
int WriteAll(int fd, const QByteArray& bytes);

// The folder is on a FUSE file system.
bool OnFuse(int fd);

} // namespace velv
