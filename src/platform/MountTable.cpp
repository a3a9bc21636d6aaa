#include "platform/MountTable.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <vector>

namespace velv {

namespace {

// mountinfo writes a space, a tab, a line break and a backslash as octal escapes.
QString Unescape(QByteArrayView field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype k = 0; k < field.size(); ++k) {
        const auto digit = [&](qsizetype at) {
            return at < field.size() && field[at] >= '0' && field[at] <= '7';
        };
        if (field[k] == '\\' && digit(k + 1) && digit(k + 2) && digit(k + 3)) {
            out +=
                char((field[k + 1] - '0') * 64 + (field[k + 2] - '0') * 8 + (field[k + 3] - '0'));
            k += 3;
        } else {
            out += field[k];
        }
    }
    return QString::fromUtf8(out);
}

bool Below(const QString& path, const QString& mountPoint)
{
    if (mountPoint == u"/") return path.startsWith(u'/');
    return path == mountPoint ||
           (path.startsWith(mountPoint) && path.at(mountPoint.size()) == u'/');
}

// A drive that comes back under another device name (another port, another order of
// plugging) is the same drive: it is known by its file system's UUID where udev names it.
QString StableSource(const QString& source)
{
    if (!source.startsWith(u"/dev/")) return source;
    const QString device = QFileInfo(source).canonicalFilePath();
    if (device.isEmpty()) return source;
    const QDir byUuid(QStringLiteral("/dev/disk/by-uuid"));
    for (const QFileInfo& link : byUuid.entryInfoList(QDir::System | QDir::Files)) {
        if (link.canonicalFilePath() == device) return u"UUID=" + link.fileName();
    }
    return source;
}

// The nearest existing folder of `folder` with its stat (links followed); errno when a
// part of the path could be looked at neither as existing nor as missing.
int NearestExisting(QString folder, QString& found, struct stat& st)
{
    folder = WithoutTrailingSlash(folder);
    while (!folder.isEmpty()) {
        if (::stat(NativePath(folder).constData(), &st) == 0) {
            found = folder;
            return 0;
        }
        if (errno != ENOENT && errno != ENOTDIR) return errno;
        if (folder == u"/") break;
        const qsizetype slash = folder.lastIndexOf(u'/');
        folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
    }
    return ENOENT;
}

} // namespace

// The fields of one line, split at single spaces (views into the line).
void SplitFields(QByteArrayView line, std::vector<QByteArrayView>& fields)
{
    fields.clear();
    for (qsizetype start = 0;;) {
        const qsizetype space = line.indexOf(' ', start);
        fields.push_back(line.sliced(start, (space < 0 ? line.size() : space) - start));
        if (space < 0) return;
        start = space + 1;
    }
}

QList<MountEntry> ParseMountInfo(const QByteArray& text)
{
    QList<MountEntry> mounts;
    std::vector<QByteArrayView> f;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) end = text.size();
        SplitFields(QByteArrayView(text).sliced(start, end - start), f);
        start = end + 1;
        // id parent major:minor root mount-point options [optional…] - type source super
        const auto dashAt = std::find(f.begin(), f.end(), QByteArrayView("-"));
        const qsizetype dash = dashAt == f.end() ? -1 : dashAt - f.begin();
        if (f.size() < 5 || dash < 6 || dash + 2 >= qsizetype(f.size())) continue;
        const qsizetype colon = f[2].indexOf(':');
        if (colon < 0) continue;
        bool okMajor = false, okMinor = false;
        const uint major = f[2].first(colon).toUInt(&okMajor);
        const uint minor = f[2].sliced(colon + 1).toUInt(&okMinor);
        if (!okMajor || !okMinor) continue;
        MountEntry e;
        e.device = makedev(major, minor);
        e.place = {Unescape(f[4]), Unescape(f[dash + 2]), Unescape(f[dash + 1])};
        mounts.append(e);
    }
    return mounts;
}

QList<MountEntry> ReadMountTable()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return ParseMountInfo(file.readAll());
}

MountPlace FindMountPlace(const QList<MountEntry>& mounts, quint64 device, const QString& realPath)
{
    const MountEntry* best = nullptr;
    const MountEntry* bestAny = nullptr;
    // A later line mounted over an earlier one at the same point hides it: take the last.
    for (const MountEntry& e : mounts) {
        if (!Below(realPath, e.place.mountPoint)) continue;
        if (!bestAny || e.place.mountPoint.size() >= bestAny->place.mountPoint.size()) bestAny = &e;
        if (e.device == device &&
            (!best || e.place.mountPoint.size() >= best->place.mountPoint.size()))
            best = &e;
    }
    if (!best) best = bestAny;
    return best ? best->place : MountPlace{};
}

MountPlace MountPlaceOf(const QString& folder)
{
    return MountPlaceOnDevice(folder, 0);
}

MountPlace MountPlaceOnDevice(const QString& folder, quint64 device)
{
    QString existing;
    struct stat st;
    if (NearestExisting(folder, existing, st) != 0) return {};
    if (device != 0 && quint64(st.st_dev) != device) return {};
    char resolved[PATH_MAX];
    if (!::realpath(NativePath(existing).constData(), resolved)) return {};
    const QList<MountEntry> mounts = ReadMountTable();
    // Unmounted between the look and the table: the table no longer lists the share, and its
    // folder would be found on the file system beneath.
    if (device != 0 && DeviceOfFolder(folder) != device) return {};
    MountPlace place = FindMountPlace(mounts, st.st_dev, QString::fromUtf8(resolved));
    place.source = StableSource(place.source);
    return place;
}

quint64 DeviceOfFolder(const QString& folder)
{
    QString existing;
    struct stat st;
    return NearestExisting(folder, existing, st) == 0 ? quint64(st.st_dev) : 0;
}

qint64 FreeBytesOf(const QString& folder)
{
    QString existing;
    struct stat st;
    struct statvfs room;
    if (NearestExisting(folder, existing, st) != 0 ||
        ::statvfs(NativePath(existing).constData(), &room) != 0)
        return -1;
    // A share that keeps its figures to itself says it has no blocks at all.
    if (room.f_blocks == 0) return -1;
    return qint64(room.f_bavail) * qint64(room.f_frsize);
}

quint64 DeviceOfFd(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? quint64(st.st_dev) : 0;
}

} // namespace velv
