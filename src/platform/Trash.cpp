#include "platform/Trash.h"

#include "platform/FileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velv {

namespace {

struct TrashPlace
{
    QByteArray dir;      // the trash folder holding files/ and info/
    QByteArray infoPath; // the Path= value: absolute, or relative to the top folder
};

QByteArray ParentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

dev_t DeviceOf(const QByteArray& path, bool& ok)
{
    struct stat st;
    ok = ::stat(path.constData(), &st) == 0;
    return ok ? st.st_dev : 0;
}

// The highest folder above `path` that still lies on the same file system.
QByteArray TopFolder(const QByteArray& path, dev_t device)
{
    QByteArray top = ParentOf(path);
    while (top != "/") {
        bool ok = false;
        const QByteArray up = ParentOf(top);
        if (DeviceOf(up, ok) != device || !ok) break;
        top = up;
    }
    return top;
}

int MakePrivateFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return errno;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return errno;
    // Someone else's folder, or a link planted there, must not receive the user's files.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return EPERM;
    return 0;
}

int ChooseTopTrash(const QByteArray& path, dev_t device, TrashPlace& place)
{
    const QByteArray top = TopFolder(path, device);
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(uint(::getuid()));
    place.infoPath = path.mid(base.size() + 1);
    struct stat st;
    const QByteArray shared = base + "/.Trash";
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        place.dir = shared + '/' + uid;
        if (MakePrivateFolder(place.dir) == 0) return 0;
    }
    place.dir = base + "/.Trash-" + uid;
    return MakePrivateFolder(place.dir);
}

int ChooseTrash(const QByteArray& path, dev_t device, TrashPlace& place)
{
    // The data folder may not exist yet in a fresh account: create it, or the item
    // would be judged to lie on "another" file system.
    const QString home = HomeTrashDir();
    if (const int err = MakeFolderPath(home)) return err;
    bool ok = false;
    const dev_t homeDevice = DeviceOf(NativePath(home), ok);
    if (!ok) return errno;
    if (homeDevice != device) return ChooseTopTrash(path, device, place);
    place.dir = NativePath(home);
    if (place.dir.endsWith('/')) place.dir.chop(1);
    place.infoPath = path;
    return 0;
}

QByteArray InfoText(const QByteArray& infoPath)
{
    const QString now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    return "[Trash Info]\nPath=" + infoPath.toPercentEncoding("/") +
           "\nDeletionDate=" + now.toUtf8() + '\n';
}

// `from` and `to` are paths relative to the folders `fromDir` and `toDir` (or AT_FDCWD).
int RenameNoReplace(int fromDir, const QByteArray& from, int toDir, const QByteArray& to)
{
    if (::renameat2(fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL) return errno;
    // A file system without RENAME_NOREPLACE: look first, then rename.
    struct stat st;
    if (::fstatat(toDir, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(fromDir, from.constData(), toDir, to.constData()) == 0 ? 0 : errno;
}

// The info file adds ".trashinfo" to the name, a taken name a number: a long name is
// shortened, keeping its extension and whole characters, so that both stay within the
// 255 bytes a file name may have. The info file keeps the full original path.
QByteArray TrashBaseName(const QByteArray& name)
{
    constexpr qsizetype kLongest = 255 - qsizetype(sizeof ".trashinfo" - 1) - 5;
    if (name.size() <= kLongest) return name;
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray ext = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QByteArray();
    qsizetype cut = kLongest - ext.size();
    while (cut > 0 && (uchar(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.left(cut) + ext;
}

// Writes info/<name>.trashinfo under a name not yet taken (O_EXCL), then moves the item
// to files/<name> without replacing anything there.
int MoveUnderFreeName(int fromDir, const QByteArray& from, const QByteArray& path,
                      const TrashPlace& place, QByteArray& target)
{
    const QByteArray base = TrashBaseName(path.mid(path.lastIndexOf('/') + 1));
    const QByteArray info = InfoText(place.infoPath);
    for (int n = 1; n < 10000; ++n) {
        const QByteArray name = n == 1 ? base : base + '.' + QByteArray::number(n);
        const QByteArray infoFile = place.dir + "/info/" + name + ".trashinfo";
        const int fd = ::open(infoFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        const bool written = ::write(fd, info.constData(), size_t(info.size())) == info.size();
        const bool closed = ::close(fd) == 0;
        target = place.dir + "/files/" + name;
        int err = written && closed ? 0 : (errno ? errno : EIO);
        if (!err) err = RenameNoReplace(fromDir, from, AT_FDCWD, target);
        if (err == 0) return 0;
        ::unlink(infoFile.constData());
        if (err != EEXIST) return err;
    }
    return EEXIST;
}

int PutBack(const QString& trashed, int toDir, const QByteArray& to)
{
    const QByteArray from = NativePath(trashed);
    const qsizetype slash = from.lastIndexOf('/');
    const qsizetype files = from.lastIndexOf("/files/");
    if (slash < 0 || files < 0 || files + 6 != slash) return EINVAL;
    if (const int err = RenameNoReplace(AT_FDCWD, from, toDir, to)) return err;
    const QByteArray info = from.left(files) + "/info/" + from.mid(slash + 1) + ".trashinfo";
    ::unlink(info.constData());
    return 0;
}

} // namespace

QString HomeTrashDir()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data) + QStringLiteral("/Trash/");
}

namespace {

// The entry `from` of the folder `fromDir` (AT_FDCWD: a path), known to the user as `path`;
// `trashed`, when given, receives where it went.
int MoveEntryToTrash(int fromDir, const QByteArray& from, const QString& path, QString* trashed)
{
    if (path.isEmpty() || from.isEmpty()) return ENOENT;
    const QByteArray item = NativePath(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    struct stat st;
    if (::fstatat(fromDir, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    TrashPlace place;
    if (const int err = ChooseTrash(item, st.st_dev, place)) return err;
    for (const char* sub : {"/files", "/info"}) {
        const QByteArray folder = place.dir + sub;
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return errno;
    }
    QByteArray target;
    const int err = MoveUnderFreeName(fromDir, from, item, place, target);
    if (!err && trashed) *trashed = QFile::decodeName(target);
    return err;
}

} // namespace

int MoveToTrash(const QString& path, QString* trashed)
{
    return MoveEntryToTrash(AT_FDCWD,
                            NativePath(QDir::cleanPath(QDir::current().absoluteFilePath(path))),
                            path, trashed);
}

int MoveToTrashFrom(const DestFolder& folder, const QString& name, const QString& path,
                    QString* trashed)
{
    if (name.isEmpty() || name.contains(u'/')) return EINVAL;
    return MoveEntryToTrash(folder.fd(), NativePath(name), WithoutTrailingSlash(path), trashed);
}

int PutBackFromTrash(const QString& trashed, const QString& path)
{
    return PutBack(trashed, AT_FDCWD, NativePath(path));
}

int PutBackFromTrashInto(const QString& trashed, const DestFolder& folder, const QString& name)
{
    if (name.isEmpty() || name.contains(u'/')) return EINVAL;
    return PutBack(trashed, folder.fd(), NativePath(name));
}

} // namespace velv
