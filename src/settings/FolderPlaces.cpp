#include "settings/FolderPlaces.h"

#include "platform/IniFile.h"
#include "platform/StandardFolders.h"
#include "settings/BackUpDrives.h"

#include <QMutex>
#include <mutex>

namespace velv {

namespace {

// The worker records places after a run while the property dialog may forget some.
// A std mutex, not Qt's: a ThreadSanitizer build sees its waits, never those inside Qt.
std::mutex gPlacesMutex;

constexpr char16_t kPrefix[] = u"Folder";

// Seven folders for each backup, seven short values each: a file far larger than thousands
// of backups need is not read at all.
constexpr qint64 kPlacesFileBytes = qint64(4) << 20;
// A path holds at most PATH_MAX bytes, so no value of a sound file is longer.
constexpr qsizetype kLongestValue = 4096;

bool IsPlaceSection(const QString& name)
{
    const QString prefix = QString::fromUtf16(kPrefix);
    if (!name.startsWith(prefix, Qt::CaseInsensitive) || name.size() == prefix.size()) return false;
    for (qsizetype k = prefix.size(); k < name.size(); ++k)
        if (!name[k].isDigit()) return false;
    return true;
}

using Places = QList<RememberedFolder>;

bool Bounded(const QString& folder, const MountPlace& place)
{
    for (const QString* value : {&folder, &place.mountPoint, &place.source, &place.type})
        if (value->size() > kLongestValue) return false;
    return true;
}

QString SectionName(int n)
{
    return QString::fromUtf16(kPrefix) + QString::number(n);
}

// Sections stay numbered without a gap, so a reader stops at the first missing one.
void Renumber(IniFile& ini, const Places& places)
{
    ini.eraseSections(IsPlaceSection);
    for (int n = 0; n < places.size(); ++n) {
        const QString section = SectionName(n + 1);
        const RememberedFolder& f = places[n];
        ini.writeString(section, QStringLiteral("Path"), f.folder);
        ini.writeString(section, QStringLiteral("MountPoint"), f.place.mountPoint);
        ini.writeString(section, QStringLiteral("Source"), f.place.source);
        ini.writeString(section, QStringLiteral("Type"), f.place.type);
        if (!f.identity) continue;
        ini.writeString(section, QStringLiteral("Device"), QString::number(f.identity->device));
        ini.writeString(section, QStringLiteral("Inode"), QString::number(f.identity->inode));
        ini.writeString(section, QStringLiteral("Link"),
                        f.identity->throughLink ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// The folder as it was learnt; none where the keys are missing (a file of an earlier
// version) or hold no such value: the folder is then known by its mount alone.
std::optional<FolderIdentity> ReadIdentity(const IniFile& ini, const QString& section)
{
    bool deviceOk = false, inodeOk = false;
    FolderIdentity id;
    id.exists = true;
    id.device = ini.readString(section, QStringLiteral("Device"), {}).toULongLong(&deviceOk);
    id.inode = ini.readString(section, QStringLiteral("Inode"), {}).toULongLong(&inodeOk);
    const QString link = ini.readString(section, QStringLiteral("Link"), {});
    if (!deviceOk || !inodeOk || (link != u"0" && link != u"1")) return std::nullopt;
    id.throughLink = link == u"1";
    return id;
}

Places ReadPlaces(const IniFile& ini)
{
    Places places;
    for (int n = 1;; ++n) {
        const QString section = SectionName(n);
        const QString path = ini.readString(section, QStringLiteral("Path"), {});
        if (path.isEmpty()) break;
        const RememberedFolder f{path,
                                 {ini.readString(section, QStringLiteral("MountPoint"), {}),
                                  ini.readString(section, QStringLiteral("Source"), {}),
                                  ini.readString(section, QStringLiteral("Type"), {})},
                                 ReadIdentity(ini, section)};
        // A value no folder can have is no place: nothing is known of that folder.
        if (Bounded(f.folder, f.place)) places.append(f);
    }
    return places;
}

// A value is one line of the file: a path or mount field with a line break is not kept.
bool Storable(const QString& folder, const MountPlace& place)
{
    const auto oneLine = [](const QString& s) { return !s.contains(u'\n') && !s.contains(u'\r'); };
    return !folder.isEmpty() && !place.isEmpty() && oneLine(folder) && oneLine(place.mountPoint) &&
           oneLine(place.source) && oneLine(place.type) && Bounded(folder, place);
}

// Applies `change` to the stored places and saves them when anything changed.
template <class Change> bool Update(Change change)
{
    QMutexLocker lock(&gPlacesMutex);
    IniFile ini(FolderPlacesPath(), kPlacesFileBytes);
    if (ini.path().isEmpty()) return true;
    if (!ini.load()) return false;
    Places places = ReadPlaces(ini);
    const Places before = places;
    change(places);
    if (places == before) return true;
    Renumber(ini, places);
    return ini.save();
}

qsizetype IndexOf(const Places& places, const QString& folder)
{
    for (qsizetype k = 0; k < places.size(); ++k)
        if (places[k].folder.compare(folder, Qt::CaseInsensitive) == 0) return k;
    return -1;
}

// Whether `now` is still the folder learnt as `learnt` on a file system of `type`. A link
// the user chose on purpose (a mirror path "~/USB" leading to the mounted disk) is fine as
// long as it leads to the same folder; a link where there was none is somebody else's
// doing. A new inode number on another device says nothing: a drive that comes back under
// another device number is known by its mount.
bool StillTheLearntFolder(const FolderIdentity& learnt, const FolderIdentity& now,
                          const QString& type)
{
    if (now.throughLink && !learnt.throughLink) return false;
    if (!learnt.exists || !now.exists || now.device != learnt.device) return true;
    return now.inode == learnt.inode || !KeepsInodeNumbers(type);
}

} // namespace

QString FolderPlacesPath()
{
    // Without a settings folder (a front end that keeps no settings) nothing is remembered,
    // and nothing is written beside whatever the current folder is.
    return SettingsDir.isEmpty() ? QString() : SettingsDir + u"Velv_places.ini";
}

RememberedFolder RememberedFolderOf(const QString& folder)
{
    QMutexLocker lock(&gPlacesMutex);
    IniFile ini(FolderPlacesPath(), kPlacesFileBytes);
    if (folder.isEmpty() || ini.path().isEmpty() || !ini.load()) return {};
    const Places places = ReadPlaces(ini);
    const qsizetype k = IndexOf(places, folder);
    return k < 0 ? RememberedFolder{} : places[k];
}

MountPlace RememberedPlace(const QString& folder)
{
    return RememberedFolderOf(folder).place;
}

PlaceCheck CheckFolderPlace(const QString& folder)
{
    const RememberedFolder remembered = RememberedFolderOf(folder);
    if (remembered.place.isEmpty()) return PlaceCheck::Unknown;
    const MountPlace now = MountPlaceOf(folder);
    if (now.isEmpty()) return PlaceCheck::Unknown;
    if (now != remembered.place)
        return OnRotationDrive(folder, now.source) ? PlaceCheck::Same : PlaceCheck::Moved;
    // Paths are matched ignoring case, yet two that differ in case only are two folders here:
    // which folder was learnt is known only for the spelling it was learnt under.
    if (remembered.identity && remembered.folder == folder &&
        !StillTheLearntFolder(*remembered.identity, FolderIdentityOf(folder), now.type))
        return PlaceCheck::Moved;
    return PlaceCheck::Same;
}

bool RememberFolderPlaces(const QStringList& folders)
{
    QList<FolderOnDevice> anywhere;
    for (const QString& folder : folders)
        anywhere.append({folder, 0});
    return RememberFolderPlaces(anywhere);
}

bool RememberFolderPlaces(const QList<FolderOnDevice>& folders)
{
    Places found;
    for (const auto& [folder, device] : folders) {
        const MountPlace place = MountPlaceOnDevice(folder, device);
        if (!Storable(folder, place)) continue;
        // A folder not made yet is known by its mount alone until a later run finds it.
        const FolderIdentity id = FolderIdentityOf(folder);
        found.append({folder, place, id.exists ? std::optional(id) : std::nullopt});
    }
    return Update([&](Places& places) {
        for (const RememberedFolder& f : std::as_const(found)) {
            const qsizetype k = IndexOf(places, f.folder);
            if (k < 0)
                places.append(f);
            else
                places[k] = f;
        }
    });
}

bool RememberMadeFolder(const QString& folder)
{
    const FolderIdentity made = FolderIdentityOf(folder);
    if (!made.exists) return true;
    return Update([&](Places& places) {
        const qsizetype k = IndexOf(places, folder);
        if (k < 0 || places[k].folder != folder || !places[k].identity) return;
        // A link where none was learnt is never taken on, even from a run of ours.
        if (made.throughLink && !places[k].identity->throughLink) return;
        places[k].identity = made;
    });
}

QStringList FoldersOf(const TDataRec& rec)
{
    QStringList folders{rec.TagetDir,       rec.RevisionPath,   rec.MirrorPath,
                        rec.SubcopyPath1_1, rec.SubcopyPath1_2, rec.SubcopyPath2_1,
                        rec.SubcopyPath2_2};
    folders.removeAll(QString());
    folders.removeDuplicates();
    return folders;
}

bool ForgetFolderPlaces(const QStringList& folders)
{
    return Update([&](Places& places) {
        for (const QString& folder : folders) {
            const qsizetype k = IndexOf(places, folder);
            if (k >= 0) places.removeAt(k);
        }
    });
}

} // namespace velv
