#include "platform/SafeRead.h"

#include "platform/FileSystem.h"
#include "platform/OpenedFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velv {

namespace {

OwnFileRead OpenFailure(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return OwnFileRead::Missing;
    case ELOOP: // the name is a link
    case ENXIO: // a socket, or a device with nothing behind it
    case ENODEV:
        return OwnFileRead::NotRegular;
    default:
        return OwnFileRead::Failed;
    }
}

} // namespace

namespace {

// `keepHead`: a file larger than `cap` gives its first `cap` bytes and `cut`, not TooLarge.
// `name` is a path when `dirFd` is AT_FDCWD, else a name in the folder open there.
OwnFileRead ReadCapped(int dirFd, const QString& name, QByteArray& bytes, qint64 cap, bool keepHead,
                       bool& cut)
{
    bytes.clear();
    cut = false;
    const Fd in(::openat(dirFd, NativePath(name).constData(),
                         O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (in.get() < 0) return OpenFailure(errno);
    struct stat st
    {
    };
    if (::fstat(in.get(), &st) != 0) return OwnFileRead::Failed;
    if (!S_ISREG(st.st_mode)) return OwnFileRead::NotRegular;
    if (st.st_size > cap && !keepHead) return OwnFileRead::TooLarge;
    bytes.reserve(qsizetype(std::min<qint64>(st.st_size, cap)));
    char chunk[65536];
    for (;;) {
        // One byte past the cap tells a file that holds more from one that ends there.
        const qint64 want = std::min<qint64>(qint64(sizeof chunk), cap - bytes.size() + 1);
        const ssize_t got = ::read(in.get(), chunk, size_t(want));
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            bytes.clear();
            return OwnFileRead::Failed;
        }
        // The file may grow while it is read: the cap holds for what is read, not only
        // for the size seen at the open.
        if (bytes.size() + got > cap) {
            if (!keepHead) {
                bytes.clear();
                return OwnFileRead::TooLarge;
            }
            bytes.append(chunk, qsizetype(cap - bytes.size()));
            cut = true;
            break;
        }
        bytes.append(chunk, got);
    }
    return OwnFileRead::Ok;
}

} // namespace

OwnFileRead ReadOwnFile(const QString& path, QByteArray& bytes, qint64 cap)
{
    bool cut = false;
    return ReadCapped(AT_FDCWD, path, bytes, cap, false, cut);
}

OwnFileRead ReadOwnFileHead(const QString& path, QByteArray& bytes, qint64 cap, bool& cut)
{
    return ReadCapped(AT_FDCWD, path, bytes, cap, true, cut);
}

OwnFileRead ReadOwnFileHeadIn(int dirFd, const QString& name, QByteArray& bytes, qint64 cap,
                              bool& cut)
{
    return ReadCapped(dirFd, name, bytes, cap, true, cut);
}

QString OwnFileProblemText(const QString& path, OwnFileRead result)
{
    switch (result) {
    case OwnFileRead::Ok:
    case OwnFileRead::Missing:
        return {};
    case OwnFileRead::NotRegular:
        return path + u"\rは通常のﾌｧｲﾙではないため（ﾘﾝｸ、FIFO、ﾃﾞﾊﾞｲｽ）読み込みませんでした。"
                      u"壊れたﾌｧｲﾙとして扱います。";
    case OwnFileRead::TooLarge:
        return path + u"\rは大きすぎるため読み込みませんでした。壊れたﾌｧｲﾙとして扱います。";
    case OwnFileRead::Failed:
        break;
    }
    return path + u"\rを読み込めませんでした。";
}

} // namespace velv
