#include "settings/FolderPlaces.h"

#include "platform/IniFile.h"
#include "platform/StandardFolders.h"

#include <QMutex>
#include <mutex>

namespace velv {

namespace {

// The worker records places after a run while the property dialog may forget some.
// A std mutex, not Qt's: a ThreadSanitizer build sees its waits, never those inside Qt.
std::mutex gPlacesMutex;

constexpr char16_t kPrefix[] = u"Folder";

// Seven folders for each backup, four short values each: a file far larger than thousands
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
void Renumber(IniFile& ini, QList<QPair<QString, MountPlace>> places)
{
    ini.eraseSections(IsPlaceSection);
    for (int n = 0; n < places.size(); ++n) {
        const QString section = SectionName(n + 1);
        const MountPlace& p = places[n].second;
        ini.writeString(section, QStringLiteral("Path"), places[n].first);
        ini.writeString(section, QStringLiteral("MountPoint"), p.mountPoint);
        ini.writeString(section, QStringLiteral("Source"), p.source);
        ini.writeString(section, QStringLiteral("Type"), p.type);
    }
}

QList<QPair<QString, MountPlace>> ReadPlaces(const IniFile& ini)
{
    QList<QPair<QString, MountPlace>> places;
    for (int n = 1;; ++n) {
        const QString section = SectionName(n);
        const QString path = ini.readString(section, QStringLiteral("Path"), {});
        if (path.isEmpty()) break;
        const QPair<QString, MountPlace> place{
            path,
            {ini.readString(section, QStringLiteral("MountPoint"), {}),
             ini.readString(section, QStringLiteral("Source"), {}),
             ini.readString(section, QStringLiteral("Type"), {})}};
        // A value no folder can have is no place: nothing is known of that folder.
        if (Bounded(place.first, place.second)) places.append(place);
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
    QList<QPair<QString, MountPlace>> places = ReadPlaces(ini);
    const QList<QPair<QString, MountPlace>> before = places;
    change(places);
    if (places == before) return true;
    Renumber(ini, places);
    return ini.save();
}

qsizetype IndexOf(const QList<QPair<QString, MountPlace>>& places, const QString& folder)
{
    for (qsizetype k = 0; k < places.size(); ++k)
        if (places[k].first.compare(folder, Qt::CaseInsensitive) == 0) return k;
    return -1;
}

} // namespace

QString FolderPlacesPath()
{
    // Without a settings folder (a front end that keeps no settings) nothing is remembered,
    // and nothing is written beside whatever the current folder is.
    return SettingsDir.isEmpty() ? QString() : SettingsDir + u"Velv_places.ini";
}

MountPlace RememberedPlace(const QString& folder)
{
    QMutexLocker lock(&gPlacesMutex);
    IniFile ini(FolderPlacesPath(), kPlacesFileBytes);
    if (folder.isEmpty() || ini.path().isEmpty() || !ini.load()) return {};
    const QList<QPair<QString, MountPlace>> places = ReadPlaces(ini);
    const qsizetype k = IndexOf(places, folder);
    return k < 0 ? MountPlace{} : places[k].second;
}

PlaceCheck CheckFolderPlace(const QString& folder)
{
    const MountPlace remembered = RememberedPlace(folder);
    if (remembered.isEmpty()) return PlaceCheck::Unknown;
    const MountPlace now = MountPlaceOf(folder);
    if (now.isEmpty()) return PlaceCheck::Unknown;
    return now == remembered ? PlaceCheck::Same : PlaceCheck::Moved;
}

bool RememberFolderPlaces(const QStringList& folders)
{
    QList<QPair<QString, MountPlace>> found;
    for (const QString& folder : folders) {
        const MountPlace place = MountPlaceOf(folder);
        if (Storable(folder, place)) found.append({folder, place});
    }
    return Update([&](QList<QPair<QString, MountPlace>>& places) {
        for (const auto& f : std::as_const(found)) {
            const qsizetype k = IndexOf(places, f.first);
            if (k < 0)
                places.append(f);
            else
                places[k].second = f.second;
        }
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
    return Update([&](QList<QPair<QString, MountPlace>>& places) {
        for (const QString& folder : folders) {
            const qsizetype k = IndexOf(places, folder);
            if (k >= 0) places.removeAt(k);
        }
    });
}

} // namespace velv
