/*
 * Stores each backup's drive settings in an ini file as numbered BackUp sections, and numbered
 * Drive sections that name their backup. Every change goes through Update: it reads all entries,
 * applies the change to the list and, only when something differs, erases every numbered section
 * and writes the whole list again. Readers and writers both work inside the settings file's read
 * and update callbacks, and ReadEntries is the one parser for both.
 */
#include "settings/BackUpDrives.h"

#include "platform/StandardFolders.h"
#include "settings/DataRec.h"
#include "settings/KeyedSections.h"

#include <QHash>
#include <algorithm>

namespace velv {

namespace {

// A few lines for each backup and drive: a far larger file is not read at all.
constexpr qint64 kDrivesFileBytes = qint64(1) << 20;
// Each written value is cut to 4096 characters after being folded to one line.
constexpr qsizetype kLongestValue = 4096;

// The worker's end of a run notes a drive while the property dialog may edit the list.
const SettingsFile& DrivesFile()
{
    static const SettingsFile file(QStringLiteral("Velv_drives.ini"), kDrivesFileBytes);
    return file;
}

QString Numbered(const char16_t* prefix, int n)
{
    return NumberedSection(QString::fromUtf16(prefix), n);
}

bool IsNumbered(const QString& name)
{
    // The match is case-insensitive and needs a positive number after the prefix: "Drive3"
    // matches, while "Drive", "Drive0" and "DriveX" do not, since toInt gives 0.
    for (const char16_t* prefix : {u"BackUp", u"Drive"}) {
        const QString p = QString::fromUtf16(prefix);
        if (name.size() > p.size() && name.startsWith(p, Qt::CaseInsensitive) &&
            name.mid(p.size()).toInt() > 0)
            return true;
    }
    return false;
}

// A value is one line of the file, no longer than a path.
QString OneLine(const QString& s)
{
    return OneLineValue(s).left(kLongestValue);
}

struct Entry
{
    QString backUp;
    TBackUpDrives drives;
};
using Entries = QList<Entry>;

DriveRun RunOf(int value)
{
    // Only 1 and 2 mean something; 0, a missing key or any other number such as 3 reads as Off.
    return value == 1 ? DriveRun::WhenDue : value == 2 ? DriveRun::Always : DriveRun::Off;
}

Entries ReadEntries(const IniFile& ini)
{
    Entries entries;
    QHash<QString, qsizetype> byName; // each drive finds its backup at once
    for (int n = 1;; ++n) {
        const QString s = Numbered(u"BackUp", n);
        const QString name = ini.readString(s, QStringLiteral("Name"), {});
        // The first BackUp section without a Name ends the list, so any sections after a gap are
        // never read.
        if (name.isEmpty()) break;
        if (byName.contains(name)) continue; // a name twice: the first holds
        Entry e{name, {}};
        e.drives.Known = true;
        e.drives.Run = RunOf(ini.readInteger(s, QStringLiteral("DriveRun"), 0));
        e.drives.EjectAfterRun = ini.readBool(s, QStringLiteral("Eject"), false);
        e.drives.PlugInAsked =
            QDate::fromString(ini.readString(s, QStringLiteral("PlugInAsked"), {}), Qt::ISODate);
        byName.insert(name, entries.size());
        entries.append(e);
    }
    for (int n = 1;; ++n) {
        const QString s = Numbered(u"Drive", n);
        const QString backUp = ini.readString(s, QStringLiteral("BackUp"), {});
        const QString uuid = ini.readString(s, QStringLiteral("UUID"), {});
        // The first Drive section missing its BackUp or its UUID ends the drive list. A drive
        // whose backup is not listed is skipped, and the reading goes on.
        if (backUp.isEmpty() || uuid.isEmpty()) break;
        const qsizetype k = byName.value(backUp, -1);
        if (k < 0) continue;
        entries[k].drives.Drives.append(
            {uuid, ini.readString(s, QStringLiteral("Label"), {}),
             ini.readString(s, QStringLiteral("Name"), {}),
             TimeFromValue(ini.readString(s, QStringLiteral("LastSuccess"), {}))});
    }
    return entries;
}

void WriteEntries(IniFile& ini, const Entries& entries)
{
    // Erasing every numbered section first means a list that shrank leaves no stale sections
    // behind.
    ini.eraseSections(IsNumbered);
    int drive = 0;
    for (int n = 0; n < entries.size(); ++n) {
        const Entry& e = entries[n];
        const QString s = Numbered(u"BackUp", n + 1);
        ini.writeString(s, QStringLiteral("Name"), OneLine(e.backUp));
        // The int is the enum's own value, 0, 1 or 2, which RunOf reads back.
        ini.writeInteger(s, QStringLiteral("DriveRun"), int(e.drives.Run));
        ini.writeBool(s, QStringLiteral("Eject"), e.drives.EjectAfterRun);
        if (e.drives.PlugInAsked.isValid())
            ini.writeString(s, QStringLiteral("PlugInAsked"),
                            e.drives.PlugInAsked.toString(Qt::ISODate));
        for (const TRotationDrive& d : e.drives.Drives) {
            // Drive numbers run on across backups: backup A with two drives and B with one give
            // Drive1 and Drive2 for A and Drive3 for B.
            const QString ds = Numbered(u"Drive", ++drive);
            ini.writeString(ds, QStringLiteral("BackUp"), OneLine(e.backUp));
            ini.writeString(ds, QStringLiteral("UUID"), OneLine(d.Uuid));
            ini.writeString(ds, QStringLiteral("Label"), OneLine(d.Label));
            ini.writeString(ds, QStringLiteral("Name"), OneLine(d.Name));
            ini.writeString(ds, QStringLiteral("LastSuccess"), TimeValue(d.LastSuccess));
        }
    }
}

qsizetype IndexOf(const Entries& entries, const QString& backUp)
{
    for (qsizetype k = 0; k < entries.size(); ++k)
        if (entries[k].backUp == backUp) return k;
    return -1;
}

// Applies `change` to the stored entries and saves them when anything changed.
template <class Change> bool Update(Change change)
{
    return DrivesFile().update([&](IniFile& ini) {
        Entries entries = ReadEntries(ini);
        const Entries before = entries;
        change(entries);
        // When the change left every entry as it was, the lambda answers false and WriteEntries is
        // not called.
        if (std::equal(entries.begin(), entries.end(), before.begin(), before.end(),
                       [](const Entry& a, const Entry& b) {
                           return a.backUp == b.backUp && a.drives == b.drives;
                       }))
            return false;
        WriteEntries(ini, entries);
        return true;
    });
}

// The entry of `backUp`, made when there is none.
TBackUpDrives& EntryFor(Entries& entries, const QString& backUp)
{
    qsizetype k = IndexOf(entries, backUp);
    if (k < 0) {
        // A backup with no section yet gets an entry at the end, marked Known.
        entries.append({backUp, {}});
        entries.last().drives.Known = true;
        k = entries.size() - 1;
    }
    return entries[k].drives;
}

TRotationDrive& DriveFor(TBackUpDrives& drives, const QString& uuid, const QString& label)
{
    for (TRotationDrive& d : drives.Drives)
        if (d.Uuid.compare(uuid, Qt::CaseInsensitive) == 0) {
            // An empty label leaves the stored one, so a drive seen without a label keeps its last
            // known label.
            if (!label.isEmpty()) d.Label = label;
            return d;
        }
    // A new drive starts with no user name and no last good run.
    drives.Drives.append({uuid, label, {}, {}});
    return drives.Drives.last();
}

} // namespace

QString TRotationDrive::ShownName() const
{
    return !Name.isEmpty() ? Name : !Label.isEmpty() ? Label : Uuid;
}

QString BackUpDrivesPath()
{
    return DrivesFile().path();
}

TBackUpDrives ReadBackUpDrives(const QString& backUp)
{
    TBackUpDrives found;
    // An empty or unknown backup gets a default entry with Known false.
    if (backUp.isEmpty()) return found;
    DrivesFile().read([&](const IniFile& ini) {
        const Entries entries = ReadEntries(ini);
        const qsizetype k = IndexOf(entries, backUp);
        if (k >= 0) found = entries[k].drives;
    });
    return found;
}

bool WriteBackUpDrives(const QString& backUp, const TBackUpDrives& drives)
{
    if (backUp.isEmpty()) return false;
    return Update([&](Entries& entries) {
        TBackUpDrives& e = EntryFor(entries, backUp);
        e = drives;
        e.Known = true;
    });
}

bool RenameBackUpDrives(const QString& from, const QString& to)
{
    // Renaming to the same name counts as done without touching the file.
    if (from == to) return true;
    return Update([&](Entries& entries) {
        const qsizetype k = IndexOf(entries, from);
        if (k < 0) return;
        const qsizetype old = IndexOf(entries, to);
        // An entry already named `to` is replaced by the renamed one. Removing it shifts later
        // entries, so `from` is looked up again: with [to, from], `from` moves from index 1 to
        // index 0.
        if (old >= 0) entries.removeAt(old);
        entries[IndexOf(entries, from)].backUp = to;
    });
}

bool NoteDriveSuccess(const QString& backUp, const QString& uuid, const QString& label,
                      const QDateTime& when)
{
    if (backUp.isEmpty() || uuid.isEmpty()) return false;
    return Update([&](Entries& entries) {
        // Both the backup's entry and the drive are made when missing, so the first good run on a
        // new drive adds it.
        DriveFor(EntryFor(entries, backUp), uuid, label).LastSuccess = when;
    });
}

bool AddRotationDrive(const QString& backUp, const QString& uuid, const QString& label)
{
    if (backUp.isEmpty() || uuid.isEmpty()) return false;
    return Update([&](Entries& entries) { DriveFor(EntryFor(entries, backUp), uuid, label); });
}

bool ClaimPlugInNotice(const QString& backUp, const QDate& day)
{
    bool claimed = false;
    const bool saved = Update([&](Entries& entries) {
        TBackUpDrives& e = EntryFor(entries, backUp);
        // A notice already counted for this day leaves the list unchanged, so nothing is saved and
        // the answer is false.
        if (e.PlugInAsked == day) return;
        e.PlugInAsked = day;
        claimed = true;
    });
    // True only when this call set the day and the file was saved.
    return claimed && saved;
}

bool OnRotationDrive(const QString& folder, const QString& source)
{
    if (!source.startsWith(u"UUID=")) return false;
    // "UUID=" is five characters long, so "UUID=1234-ABCD" gives "1234-ABCD", compared
    // case-insensitively by FindDrive.
    const QString uuid = source.mid(5);
    for (int i = 0; i < DataRecList.count(); ++i) {
        const TDataRec rec = DataRecList.at(i);
        if (!FoldersOf(rec).contains(folder)) continue;
        // The drives file is read again for each record in DataRecList that uses `folder`; the
        // first match answers.
        if (FindDrive(ReadBackUpDrives(rec.BackUpName), uuid)) return true;
    }
    return false;
}

const TRotationDrive* FindDrive(const TBackUpDrives& drives, const QString& uuid)
{
    for (const TRotationDrive& d : drives.Drives)
        if (d.Uuid.compare(uuid, Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

} // namespace velv
