#include "settings/FolderPlaces.h"

#include "settings/BackUpDrives.h"
#include "settings/KeyedSections.h"

namespace velv {

namespace {

// Seven folders for each backup, seven short values each: a file far larger than thousands
// of backups need is not read at all.
constexpr qint64 kPlacesFileBytes = qint64(4) << 20;
// A path holds at most PATH_MAX bytes, so no value of a sound file is longer.
constexpr qsizetype kLongestValue = 4096;

// What is kept of a folder, the entry of its path.
struct Place
{
    MountPlace mount;
    std::optional<FolderIdentity> identity;
    bool operator==(const Place&) const = default;
};
using Places = KeyedSections<Place>;

bool Bounded(const MountPlace& place)
{
    for (const QString* value : {&place.mountPoint, &place.source, &place.type})
        if (value->size() > kLongestValue) return false;
    return true;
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

std::optional<Place> ReadPlace(const IniFile& ini, const QString& section)
{
    const MountPlace mount{ini.readString(section, QStringLiteral("MountPoint"), {}),
                           ini.readString(section, QStringLiteral("Source"), {}),
                           ini.readString(section, QStringLiteral("Type"), {})};
    // A value no folder can have is no place: nothing is known of that folder.
    if (!Bounded(mount)) return std::nullopt;
    return Place{mount, ReadIdentity(ini, section)};
}

void WritePlace(IniFile& ini, const QString& section, const Place& f)
{
    ini.writeString(section, QStringLiteral("MountPoint"), f.mount.mountPoint);
    ini.writeString(section, QStringLiteral("Source"), f.mount.source);
    ini.writeString(section, QStringLiteral("Type"), f.mount.type);
    if (!f.identity) return;
    ini.writeString(section, QStringLiteral("Device"), QString::number(f.identity->device));
    ini.writeString(section, QStringLiteral("Inode"), QString::number(f.identity->inode));
    ini.writeString(section, QStringLiteral("Link"),
                    f.identity->throughLink ? QStringLiteral("1") : QStringLiteral("0"));
}

const SettingsFile& PlacesFile()
{
    static const SettingsFile file(QStringLiteral("Velv_places.ini"), kPlacesFileBytes);
    return file;
}

// The worker records places after a run while the property dialog may forget some.
const Places& StoredPlaces()
{
    static const Places places(PlacesFile(), {QStringLiteral("Folder"), QStringLiteral("Path"),
                                              kLongestValue, ReadPlace, WritePlace});
    return places;
}

// A value is one line of the file: a path or mount field with a line break is not kept.
bool Storable(const QString& folder, const MountPlace& place)
{
    const auto oneLine = [](const QString& s) { return !s.contains(u'\n') && !s.contains(u'\r'); };
    return IsStorableKey(folder, kLongestValue) && !place.isEmpty() && oneLine(place.mountPoint) &&
           oneLine(place.source) && oneLine(place.type) && Bounded(place);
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
    return PlacesFile().path();
}

RememberedFolder RememberedFolderOf(const QString& folder)
{
    const std::optional<Place> f = StoredPlaces().find(folder);
    return f ? RememberedFolder{folder, f->mount, f->identity} : RememberedFolder{};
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
    if (remembered.identity &&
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
    Places::Entries found;
    for (const auto& [folder, device] : folders) {
        const MountPlace mount = MountPlaceOnDevice(folder, device);
        if (!Storable(folder, mount)) continue;
        // A folder not made yet is known by its mount alone until a later run finds it.
        const FolderIdentity id = FolderIdentityOf(folder);
        found.append({folder, {mount, id.exists ? std::optional(id) : std::nullopt}});
    }
    return StoredPlaces().updateAll([&](Places::Entries& places) {
        for (const Keyed<Place>& f : std::as_const(found)) {
            const qsizetype k = Places::indexOf(places, f.key);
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
    return StoredPlaces().updateAll([&](Places::Entries& places) {
        const qsizetype k = Places::indexOf(places, folder);
        if (k < 0 || !places[k].value.identity) return;
        // A link where none was learnt is never taken on, even from a run of ours.
        if (made.throughLink && !places[k].value.identity->throughLink) return;
        places[k].value.identity = made;
    });
}

bool ForgetFolderPlaces(const QStringList& folders)
{
    return StoredPlaces().updateAll([&](Places::Entries& places) {
        for (const QString& folder : folders)
            if (const qsizetype k = Places::indexOf(places, folder); k >= 0) places.removeAt(k);
    });
}

} // namespace velv
