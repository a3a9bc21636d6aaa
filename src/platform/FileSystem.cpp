#include "platform/FileSystem.h"

#include "platform/FolderEntryStat.h"
#include "platform/MountTable.h"
#include "platform/OpenedFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velv {

// A new temporary file in the folder `dirFd` under a name that carries this process's id
// and a random part, so two runs writing into one folder never take the same name, and a
// later run can tell a leftover from a copy still being written. A `tag` (the name the
// file will take) is added where the name stays short enough: it lets any walk, on any
// computer, tell the program's own records being written from the files it copies.
int CreateTemp(int dirFd, mode_t mode, Fd& fd, QByteArray& tempName, const QByteArray& tag)
{
    return WithTempName(tempName, tag, [&](const char* name) {
        const int f =
            ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (f < 0) return errno;
        fd.reset(f);
        return 0;
    });
}

namespace {

constexpr unsigned long kFuseMagic = 0x65735546;

} // namespace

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

bool OnFuse(int fd)
{
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 && static_cast<unsigned long>(fs.f_type) == kFuseMagic;
}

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

bool RoomOf(const DestFolder& folder, qint64& freeBytes, qint64& totalBytes)
{
    struct statvfs room;
    // A share that keeps its figures to itself says it has no blocks at all.
    if (::fstatvfs(folder.fd(), &room) != 0 || room.f_blocks == 0) return false;
    freeBytes = qint64(room.f_bavail) * qint64(room.f_frsize);
    totalBytes = qint64(room.f_blocks) * qint64(room.f_frsize);
    return true;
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
