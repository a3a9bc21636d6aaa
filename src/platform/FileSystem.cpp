#include "platform/FileSystem.h"

#include "platform/FolderEntryStat.h"
#include "platform/MountTable.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velv {

namespace {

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
int CreateTemp(int dirFd, mode_t mode, Fd& fd, QByteArray& tempName, const QByteArray& tag = {})
{
    return WithTempName(tempName, tag, [&](const char* name) {
        const int f =
            ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (f < 0) return errno;
        fd.reset(f);
        return 0;
    });
}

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

int WriteAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += put;
    }
    return 0;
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

constexpr unsigned long kFuseMagic = 0x65735546;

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

bool OnFuse(int fd)
{
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 && static_cast<unsigned long>(fs.f_type) == kFuseMagic;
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

QString WithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QDateTime FolderEntry::mtime() const
{
    return QDateTime::fromMSecsSinceEpoch(mtimeNs / 1000000);
}

QByteArray NativePath(const QString& path)
{
    return path.toUtf8();
}

bool MayBeShared(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case kFuseMagic: // sshfs, smbnetfs and every other FUSE client
    case 0x6969:     // NFS
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x517B:     // SMB
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x73757245: // Coda
    case 0x5346414F: // AFS
        return true;
    default:
        return false;
    }
}

bool MayBeShared(const QString& folder)
{
    const Fd fd(::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return !fd.valid() || MayBeShared(fd.get());
}

DestFolder::~DestFolder()
{
    reset(-1);
}

DestFolder& DestFolder::operator=(DestFolder&& other) noexcept
{
    if (this != &other) {
        reset(other.mFd);
        mOnFuse = other.mOnFuse;
        other.mFd = -1;
    }
    return *this;
}

void DestFolder::reset(int fd)
{
    if (mFd >= 0) ::close(mFd);
    mFd = fd;
    mOnFuse = -1;
}

bool DestFolder::onFuse() const
{
    if (mOnFuse < 0) mOnFuse = OnFuse(mFd) ? 1 : 0;
    return mOnFuse == 1;
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// One step down from `parent`, made first with `create`; a link there is refused (ELOOP).
// With `create` the folder is made before it is opened, never after a failed open: a FUSE
// drive may still hold a name a case-insensitive deletion left behind, and only an
// exclusive create makes the kernel ask the drive again.
int StepDown(int parent, const char* name, bool create, bool& made, int& out)
{
    made = false;
    if (create) {
        if (::mkdirat(parent, name, 0777) == 0)
            made = true;
        else if (errno != EEXIST)
            return errno;
    }
    out = ::openat(parent, name, kFolderFlags | O_NOFOLLOW);
    return out >= 0 ? 0 : errno;
}

// `relative` below `base` in one call where the kernel resolves without links (openat2);
// -1 with errno ENOSYS where it cannot, so the caller walks step by step.
std::atomic<bool> gNoOpenat2{false};

int OpenBeneathAtOnce(int base, const QByteArray& relative)
{
#ifdef SYS_openat2
    std::atomic<bool>& unsupported = gNoOpenat2;
    if (!unsupported.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = kFolderFlags;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, base, relative.constData(), &how, sizeof how);
        if (fd >= 0) return int(fd);
        // EAGAIN: a rename raced the lookup; the step-by-step walk does not mind.
        if (errno != ENOSYS && errno != EPERM && errno != E2BIG && errno != EAGAIN) return -1;
        if (errno != EAGAIN) unsupported.store(true, std::memory_order_relaxed);
    }
#else
    Q_UNUSED(base);
    Q_UNUSED(relative);
#endif
    errno = ENOSYS;
    return -1;
}

} // namespace

void ResolveStepByStep(bool on)
{
    gNoOpenat2.store(on, std::memory_order_relaxed);
}

namespace {

// `relative` below the opened folder `current`; see OpenFolderBelow.
// `opened`: the descriptor to start from (taken over), or -1 with errno set.
int OpenBelow(int opened, const QString& relative, Fd& out, bool create, bool* created)
{
    if (created) *created = false;
    if (opened < 0) return errno;
    Fd current(opened);
    // The parts of `relative` joined by single slashes, without "." and empty parts.
    const QByteArray given = NativePath(relative);
    QByteArray joined;
    joined.reserve(given.size());
    for (qsizetype start = 0; start < given.size();) {
        qsizetype end = given.indexOf('/', start);
        if (end < 0) end = given.size();
        const QByteArrayView part = QByteArrayView(given).sliced(start, end - start);
        start = end + 1;
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") return EINVAL; // below the root means below it
        if (!joined.isEmpty()) joined += '/';
        joined += part;
    }
    if (!joined.isEmpty()) {
        const int fd = OpenBeneathAtOnce(current.get(), joined);
        if (fd >= 0) {
            current.reset(fd);
            joined.clear();
        } else if (errno != ENOSYS && !(create && errno == ENOENT)) {
            return errno;
        }
    }
    // Step by step, each part ended in place where its slash was.
    for (char* part = joined.data(); *part;) {
        char* const slash = std::strchr(part, '/');
        if (slash) *slash = 0;
        bool made = false;
        int next = -1;
        if (const int err = StepDown(current.get(), part, create, made, next)) return err;
        current.reset(next);
        if (made && created) *created = true;
        part = slash ? slash + 1 : part + std::strlen(part);
    }
    out.reset(current.release());
    return 0;
}

} // namespace

int OpenFolderBelow(const QString& root, const QString& relative, DestFolder& out, bool create,
                    bool* created)
{
    // The root is the folder the user chose: it may be a link, and is followed.
    Fd opened;
    const int err = OpenBelow(::open(NativePath(root).constData(), kFolderFlags), relative, opened,
                              create, created);
    if (err == 0) out.reset(opened.release());
    return err;
}

int OpenFolderBelow(const DestFolder& root, const QString& relative, DestFolder& out, bool create,
                    bool* created)
{
    // Opened anew from the folder itself, never by its path: a share gone since the root was
    // opened answers an error here instead of the empty mount folder beneath it.
    Fd opened;
    const int err =
        OpenBelow(::openat(root.fd(), ".", kFolderFlags), relative, opened, create, created);
    if (err == 0) out.reset(opened.release());
    return err;
}

int OpenSubFolder(const DestFolder& parent, const QString& name, DestFolder& out, bool create,
                  bool* created)
{
    bool made = false;
    int fd = -1;
    const int err = StepDown(parent.fd(), NativePath(name).constData(), create, made, fd);
    if (created) *created = made;
    if (err) return err;
    out.reset(fd);
    return 0;
}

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

int CreateFileIn(const DestFolder& folder, const QString& name, const QByteArray& bytes)
{
    Fd out(::openat(folder.fd(), NativePath(name).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out.valid()) return errno;
    const int err = WriteAll(out.get(), bytes);
    const int closeErr = out.close();
    return err ? err : closeErr;
}

int CreateTempIn(const DestFolder& folder, const QString& tag, QString& name)
{
    Fd out;
    QByteArray tempName;
    if (const int err = CreateTemp(folder.fd(), 0666, out, tempName, NativePath(tag))) return err;
    name = QString::fromUtf8(tempName);
    return out.close();
}

int StatIn(const DestFolder& folder, const QString& name, FolderEntry& out)
{
    struct stat st;
    const QByteArray n = NativePath(name);
    if (::fstatat(folder.fd(), n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    out.name = name;
    FillEntry(out, st);
    return 0;
}

int RemoveFileIn(const DestFolder& folder, const QString& name)
{
    return ::unlinkat(folder.fd(), NativePath(name).constData(), 0) == 0 ? 0 : errno;
}

int RemoveEmptyFolderIn(const DestFolder& folder, const QString& name)
{
    return ::unlinkat(folder.fd(), NativePath(name).constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

FolderStamp StampOf(const DestFolder& folder)
{
    struct stat st;
    if (::fstat(folder.fd(), &st) != 0) return {};
    return {quint64(st.st_dev), quint64(st.st_ino),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

bool SameFolder(const DestFolder& folder, const FolderStamp& stamp)
{
    struct stat st;
    return ::fstat(folder.fd(), &st) == 0 && quint64(st.st_dev) == stamp.device &&
           quint64(st.st_ino) == stamp.inode;
}

namespace {

bool SameEntryIn(int fd, const char* a, const char* b)
{
    struct stat sa, sb;
    return ::fstatat(fd, a, &sa, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstatat(fd, b, &sb, AT_SYMLINK_NOFOLLOW) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whether `folder` lists `name` with exactly this spelling.
bool ListsSpelling(const DestFolder& folder, const QString& name)
{
    QList<FolderEntry> entries;
    if (ListFolder(folder, entries, nullptr, nullptr, ListDetail::KindsOnly) != ListStatus::Ok)
        return false;
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const FolderEntry& e) { return e.name == name; });
}

} // namespace

int RenameNoReplaceIn(const DestFolder& folder, const QString& from, const QString& to)
{
    const QByteArray a = NativePath(from), b = NativePath(to);
    const int fd = folder.fd();
    if (::renameat2(fd, a.constData(), fd, b.constData(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // A file system without the flag (FUSE): look first, a race is then left to chance.
        struct stat st;
        if (::fstatat(fd, b.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return errno;
            return ::renameat(fd, a.constData(), fd, b.constData()) == 0 ? 0 : errno;
        }
        err = EEXIST;
    }
    if (err != EEXIST || !SameEntryIn(fd, a.constData(), b.constData())) return err;
    // The new spelling "exists" as the entry itself, on a file system that folds case. The
    // kernel may take the rename for one of a file onto itself and do nothing: only the
    // listing tells whether the spelling changed.
    if (::renameat(fd, a.constData(), fd, b.constData()) != 0) return errno;
    return ListsSpelling(folder, to) ? 0 : EEXIST;
}

int AddOwnerWriteIn(const DestFolder& folder, const QString& name)
{
    const QByteArray n = NativePath(name);
    struct stat st;
    if (::fstatat(folder.fd(), n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR)) return 0;
    // Without following: a link put there since the look above is left alone.
    if (::fchmodat(folder.fd(), n.constData(), (st.st_mode & 07777) | S_IWUSR,
                   AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    return errno == EOPNOTSUPP ? 0 : errno;
}

int StatPath(const QString& path, FolderEntry& out)
{
    struct stat st;
    if (::lstat(NativePath(path).constData(), &st) != 0) return errno;
    const qsizetype slash = WithoutTrailingSlash(path).lastIndexOf(u'/');
    out.name = WithoutTrailingSlash(path).mid(slash + 1);
    FillEntry(out, st);
    return 0;
}

FolderStamp StampFolder(const QString& folder)
{
    struct stat st;
    if (::stat(NativePath(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return {quint64(st.st_dev), quint64(st.st_ino),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

bool FineFolderTimes(const QString& folder)
{
    struct statfs fs;
    if (::statfs(NativePath(folder).constData(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // XFS
    case 0x9123683E: // Btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // F2FS
        return true;
    default:
        return false;
    }
}

Existence ProbePath(const QString& path)
{
    struct stat st;
    if (::lstat(NativePath(path).constData(), &st) == 0) return Existence::Exists;
    return errno == ENOENT || errno == ENOTDIR ? Existence::Missing : Existence::Unknown;
}

bool FolderExists(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(NativePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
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

int RemoveFile(const QString& path)
{
    return ::unlink(NativePath(path).constData()) == 0 ? 0 : errno;
}

int RenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray src = NativePath(from), dst = NativePath(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    // On a case-folding file system the new spelling "exists" as the file itself.
    if (err == EEXIST && IsSameFile(from, to))
        return ::rename(src.constData(), dst.constData()) == 0 ? 0 : errno;
    // A file system without the flag: look first, a race is then left to chance.
    if (err == EINVAL || err == ENOSYS) {
        struct stat st;
        if (::lstat(dst.constData(), &st) == 0) return EEXIST;
        return ::rename(src.constData(), dst.constData()) == 0 ? 0 : errno;
    }
    return err;
}

bool IsSameFile(const QString& a, const QString& b)
{
    struct stat sa, sb;
    return ::lstat(NativePath(a).constData(), &sa) == 0 &&
           ::lstat(NativePath(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int RemoveEmptyFolder(const QString& path)
{
    return ::rmdir(NativePath(path).constData()) == 0 ? 0 : errno;
}

int AddOwnerWrite(const QString& path)
{
    const QByteArray p = NativePath(path);
    struct stat st;
    if (::lstat(p.constData(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR)) return 0;
    return ::chmod(p.constData(), (st.st_mode & 07777) | S_IWUSR) == 0 ? 0 : errno;
}

int MakeFolderPath(const QString& folder)
{
    const QByteArray path = NativePath(WithoutTrailingSlash(folder));
    if (path.isEmpty()) return ENOENT;
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != '/') continue;
        const QByteArray part = path.left(i);
        if (::mkdir(part.constData(), 0777) == 0 || errno == EEXIST) continue;
        return errno;
    }
    struct stat st;
    if (::stat(path.constData(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int ProbeWrite(const QString& path)
{
    const QByteArray p = NativePath(path);
    Fd fd(::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.valid()) return errno;
    const int err = fd.close();
    ::unlink(p.constData());
    return err;
}

int PathLimitBytes()
{
    return PATH_MAX;
}

qsizetype EncodedLength(const QString& path)
{
    return NativePath(path).size();
}

QString DriveFolderOf(const QString& path)
{
    if (!path.startsWith(u'/')) return {};
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    const auto join = [&](int count) -> QString {
        return u'/' + parts.first(count).join(u'/') + u'/';
    };
    const auto isName = [&](int i) { return parts.at(i) != u"." && parts.at(i) != u".."; };
    if (parts.size() >= 3 && parts.at(0) == u"media" && isName(1) && isName(2)) return join(3);
    if (parts.size() >= 4 && parts.at(0) == u"run" && parts.at(1) == u"media" && isName(2) &&
        isName(3))
        return join(4);
    if (parts.size() >= 2 && parts.at(0) == u"mnt" && isName(1)) return join(2);
    return QStringLiteral("/");
}

bool IsMountPoint(const QString& folder)
{
    const QString wanted = WithoutTrailingSlash(folder);
    const QList<MountEntry> mounts = ReadMountTable();
    return std::any_of(mounts.begin(), mounts.end(),
                       [&](const MountEntry& e) { return e.place.mountPoint == wanted; });
}

} // namespace velv
