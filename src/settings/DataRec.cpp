/*
 * The shared backup list and its helpers. DataRecList keeps every record behind one mutex and
 * hands out copies whose file list object is separate from the stored one, so a stored file list
 * is only reached under the lock. NewDataRec gives each new record a name that no other record
 * has, ignoring case, by appending or raising a "_(n)" suffix, and a copy of GlobalFilters.
 * MarkBackUpDone stamps the text and day-number forms of the last good run, and FoldersOf gathers
 * the folders that a record's chosen kinds use.
 */
#include "settings/DataRec.h"

#include "platform/DateTimeNumber.h"

#include <cmath>

namespace velv {

Tfilttext GlobalFilters = DefaultGlobalFilters();
TDataRecList DataRecList;

// Row 5 and every cell not set here stay empty strings.
Tfilttext DefaultGlobalFilters()
{
    Tfilttext f;
    f[0][0] = QStringLiteral(".xls");
    f[0][1] = QStringLiteral(".slddrw");
    f[1][0] = QStringLiteral(".doc");
    f[2][0] = QStringLiteral(".wbpj");
    f[3][0] = QStringLiteral(".sldprt");
    f[3][1] = QStringLiteral(".pas");
    f[4][0] = QStringLiteral(".dwg");
    f[4][1] = QStringLiteral(".dxf");
    f[6][0] = QStringLiteral(".sldasm");
    f[6][1] = QStringLiteral("proj");
    return f;
}

int TDataRecList::count() const
{
    QMutexLocker lock(&mMutex);
    return static_cast<int>(mRecs.size());
}

namespace {

// The record with a file list object of its own: the list's copies never reach the object
// the list holds, so it is only ever touched under the lock.
TDataRec Detached(TDataRec rec)
{
    // Only the file list needs a fresh object; the other fields are already held by value in the
    // copy.
    rec.FileList = std::make_shared<TFileList>(*rec.FileList);
    return rec;
}

} // namespace

TDataRec TDataRecList::at(int index) const
{
    QMutexLocker lock(&mMutex);
    return Detached(mRecs.at(index));
}

QList<TDataRec> TDataRecList::all() const
{
    QMutexLocker lock(&mMutex);
    QList<TDataRec> records;
    records.reserve(mRecs.size());
    for (const TDataRec& r : mRecs)
        records.append(Detached(r));
    return records;
}

TFileList TDataRecList::fileList(int index) const
{
    QMutexLocker lock(&mMutex);
    return *mRecs.at(index).FileList;
}

void TDataRecList::replace(int index, TDataRec rec)
{
    // The copy is made before the lock is taken, so the mutex is held only while storing.
    rec = Detached(std::move(rec));
    QMutexLocker lock(&mMutex);
    mRecs[index] = std::move(rec);
}

void TDataRecList::insert(int index, TDataRec rec)
{
    rec = Detached(std::move(rec));
    QMutexLocker lock(&mMutex);
    mRecs.insert(index, std::move(rec));
}

void TDataRecList::removeAt(int index)
{
    QMutexLocker lock(&mMutex);
    mRecs[index].FileList->clear();
    mRecs.removeAt(index);
}

void TDataRecList::move(int from, int to)
{
    QMutexLocker lock(&mMutex);
    mRecs.move(from, to);
}

void TDataRecList::clear()
{
    QMutexLocker lock(&mMutex);
    for (TDataRec& rec : mRecs)
        rec.FileList->clear();
    mRecs.clear();
}

TDataRec GetDataRec(int index)
{
    return DataRecList.at(index);
}

bool BackUpNameExists(int skipIndex, const QString& name)
{
    QMutexLocker lock(&DataRecList.mutex());
    for (int i = 0; i < DataRecList.count(); ++i)
        if (i != skipIndex && DataRecList.read(i, [&](const TDataRec& rec) {
                // Names are compared without case, so "Daily" clashes with "daily". A skipIndex of
                // -1 checks against every record.
                return rec.BackUpName.compare(name, Qt::CaseInsensitive) == 0;
            }))
            return true;
    return false;
}

QString MakeUniqueBackUpName(QString name)
{
    // Only a ")" after the "_(" closes the number, so each pass either shortens the text
    // before the number or raises the number: no name comes round twice.
    while (BackUpNameExists(-1, name)) {
        // Example: if "Data" is taken it becomes "Data_(2)", and if that is taken too it becomes
        // "Data_(3)". "Data_(x)" reads as 0 and becomes "Data_(1)". "Data_(5" has no ")" and
        // becomes "Data_(2)". "A_(3)B" becomes "AB_(4)".
        const qsizetype open = name.indexOf(u"_(");
        const qsizetype close = open < 0 ? -1 : name.indexOf(u')', open + 2);
        if (open < 0) {
            name += u"_(2)";
        } else if (close >= 0) {
            const qint64 n = name.mid(open + 2, close - open - 2).toInt(); // no number: 0
            name.remove(open, close - open + 1);
            name += u"_(" + QString::number(n + 1) + u')';
        } else {
            name = name.left(open) + u"_(2)";
        }
    }
    return name;
}

QString NewDataRec(int index, const QString& baseName)
{
    QMutexLocker lock(&DataRecList.mutex());
    TDataRec rec;
    rec.BackUpName = MakeUniqueBackUpName(baseName);
    CopyGlobalFilters(rec);
    // The name is made first. For an index outside 0 … count, nothing is inserted and the empty
    // string is returned.
    if (index < 0 || index > DataRecList.count()) return {};
    DataRecList.insert(index, rec);
    return rec.BackUpName;
}

QStringList FoldersOf(const TDataRec& rec, TFolderKinds kinds)
{
    QStringList folders;
    // TagetDir is listed for revision and for mirror copies alike. Empty paths and repeats are
    // dropped, and the order of first appearance is kept.
    if (kinds.Revision || kinds.Mirror) folders << rec.TagetDir;
    if (kinds.Revision) folders << rec.RevisionPath;
    if (kinds.Mirror) folders << rec.MirrorPath;
    if (kinds.Sync1) folders << rec.SubcopyPath1_1 << rec.SubcopyPath1_2;
    if (kinds.Sync2) folders << rec.SubcopyPath2_1 << rec.SubcopyPath2_2;
    folders.removeAll(QString());
    folders.removeDuplicates();
    return folders;
}

QString LastBackUpText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy年MM月dd日 hh:mm"));
}

void MarkBackUpDone(int index)
{
    QMutexLocker lock(&DataRecList.mutex());
    if (index < 0 || index >= DataRecList.count()) return;
    // Both forms are taken from the same moment, so the text and the day number always describe
    // one run.
    const QDateTime now = QDateTime::currentDateTime();
    DataRecList.update(index, [&](TDataRec& rec) {
        rec.LastBackUp = LastBackUpText(now);
        rec.LastBackUp2 = static_cast<int>(std::nearbyint(ToDateTimeNumber(now)));
    });
}

void CopyGlobalFilters(TDataRec& rec)
{
    rec.filttext = GlobalFilters;
}

} // namespace velv
