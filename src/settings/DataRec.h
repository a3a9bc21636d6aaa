#pragma once
// The backup record, the program-wide list of records, and the parameter records that
// carry one job's arguments to the worker.

#include "settings/ThinRule.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <mutex>
#include <utility>

namespace velv {

// Seven colour categories of the file list, three name fragments each; "" is unused.
using Tfilttext = std::array<std::array<QString, 3>, 7>;

extern Tfilttext GlobalFilters;

// One entry of a backup's file list: a file relative to the target folder (or a full
// path when outside it), its size and its last-write time.
struct TFileEntry
{
    QString Name;
    qint64 Size = 0;
    QDateTime Time;

    friend bool operator==(const TFileEntry&, const TFileEntry&) = default;
};

using TFileList = QList<TFileEntry>;

struct TDataRec
{
    QString BackUpName;
    QString TagetDir;
    QString OldCurDir;
    QString CopyExt;
    QString RejectPath;
    QString AllRejectPath;
    QString MirrorPath;
    QString RevisionPath;
    QString LastBackUp;

    bool ExttaisyoF = true;
    bool SubFoldercopyF = false;
    bool FoldertaisyoF = true;
    bool RevisionCopyF = true;
    bool UpdateListF = true;
    bool AutodelF = false;
    bool AddcopyUpdateF = false;
    bool AllSycF_r = true, BackUpSycF_r = true, OpenSycF_r = true, CloseSycF_r = true,
         TaskSycF_r = true;

    bool MirroringF = false;
    bool MirrorDelF = false;
    bool AllSycF_m = true, BackUpSycF_m = true, OpenSycF_m = true, CloseSycF_m = true,
         TaskSycF_m = true;

    bool subcopy1F = false;
    bool subcopy2F = false;
    bool Subcopy1UpdateListF = true;
    bool Subcopy2UpdateListF = true;
    bool subcopy1ExttaisyoF = true;
    bool subcopy1FoldertaisyoF = false;
    bool subcopy2ExttaisyoF = true;
    bool subcopy2FoldertaisyoF = false;
    bool SubFoldercopyop1 = false;
    bool SubFoldercopyop2 = false;
    bool AllSycF_C1 = true, BackUpSycF_C1 = true, OpenSycF_C1 = true, CloseSycF_C1 = true,
         TaskSycF_C1 = true;
    bool AllSycF_C2 = true, BackUpSycF_C2 = true, OpenSycF_C2 = true, CloseSycF_C2 = true,
         TaskSycF_C2 = true;
    bool DontNewWriteF_C1 = false;
    bool DontNewWriteF_C2 = false;

    int AutodelDay = 14;
    int LastBackUp2 = -1;
    int SelectFileItem = 0;
    int maxlistc = 200;
    int ColumnWidth1 = 250;
    int ColumnWidth2 = 200;
    int ColumnWidth4 = 150;

    QString SubcopyPath1_1, SubcopyPath1_2;
    QString SubcopyPath2_1, SubcopyPath2_2;
    QString SubcopyRejPath1, SubcopyRejPath2;
    QString allSubcopyRejPath1, allSubcopyRejPath2;
    QString SubCopyExt1, SubCopyExt2;
    QString SycCopy1Name, SycCopy2Name;

    Tfilttext filttext;

    // Thinning in place of the keeping period (Velv_thinning.ini, not the backup list).
    TThinRule Thinning;

    // A value copy shares the same list object; DataRecList hands out and takes in records
    // with a list object of their own (see TDataRecList).
    std::shared_ptr<TFileList> FileList = std::make_shared<TFileList>();
};

// Which copy kinds' folders FoldersOf lists.
struct TFolderKinds
{
    bool Revision = true;
    bool Mirror = true;
    bool Sync1 = true;
    bool Sync2 = true;
};

// The folders `rec` names for those copy kinds, in this order: the target (walked by the
// revision copy and the mirror), the revision folder, the mirror, the two folders of each
// sync copy; an empty one or a repeat is left out.
QStringList FoldersOf(const TDataRec& rec, TFolderKinds kinds = {});

// The ordered list of backups, one per tab. The worker thread reads records while the
// window edits them, so no reference into the list ever leaves the lock: a record is read
// as a value copy (`at`) and written by a call that holds the lock for the whole change.
// Records go in and out with a file list object of their own, never the one held here.
class TDataRecList
{
public:
    int count() const;
    TDataRec at(int index) const;
    // Every record, as value copies taken at once.
    QList<TDataRec> all() const;
    // The record's file list as a value; the list itself is only changed through `update`.
    TFileList fileList(int index) const;
    // Runs `fn(TDataRec&)` on the stored record under the lock and returns its result, as a
    // value: the reference is only good inside `fn`.
    template <class Fn> auto update(int index, Fn&& fn)
    {
        QMutexLocker lock(&mMutex);
        return std::forward<Fn>(fn)(mRecs[index]);
    }
    // Runs `fn(const TDataRec&)` under the lock, for a look at a field or two without
    // copying the whole record.
    template <class Fn> auto read(int index, Fn&& fn) const
    {
        QMutexLocker lock(&mMutex);
        return std::forward<Fn>(fn)(std::as_const(mRecs.at(index)));
    }
    void replace(int index, TDataRec rec);
    void insert(int index, TDataRec rec);
    void removeAt(int index);
    void move(int from, int to);
    void clear();

    std::recursive_mutex& mutex() const { return mMutex; }

private:
    // A std mutex, not Qt's: a ThreadSanitizer build sees its waits, never those inside Qt.
    mutable std::recursive_mutex mMutex;
    QList<TDataRec> mRecs;
};

extern TDataRecList DataRecList;

TDataRec GetDataRec(int index);
// Whether `recindex` names a record of DataRecList.
inline bool ValidRecIndex(int recindex)
{
    return recindex >= 0 && recindex < DataRecList.count();
}
QString NewDataRec(int index, const QString& baseName);
bool BackUpNameExists(int skipIndex, const QString& name);
QString MakeUniqueBackUpName(QString name);
void MarkBackUpDone(int index);
void CopyGlobalFilters(TDataRec& rec);
Tfilttext DefaultGlobalFilters();

// "yyyy年MM月dd日 hh:mm", the text form of TDataRec::LastBackUp.
QString LastBackUpText(const QDateTime& time);

struct TSycCopyParam
{
    int cRecindex = 0;
    int cOpcopyNo = 1;
    QString cPath1;
    QString cPath2;
    QString cBackUpExt;
    QString cRejpath;
    QString callRejpath;
    bool cDelFileF = false;
    bool cSubFolderCopyF = false;
    bool cExttaisyoF = true;
    bool cFolderTaisyoF = false;
    bool cOnewaycopyF = false;
    bool cUpdateListF = false;
    bool cbattonCopyF = false;
    bool cDontNewWriteF = false;
};

struct TDeleteFolderParam
{
    int dRecindex = 0;
    QString dTagetDir;
    QString dCurrentpath;
    int dDelTime = 0;
    bool dRenamerejF = false;
    bool dAlldelF = false;
    // Thinning in place of the period: the automatic clean-up of a backup that thins.
    TThinRule dThin;
};

enum class TbackUpState {
    stBackUP,
    stOpen,
    stClose,
    stTask,
    stManualRevCopy,
    stManualMirrCopy,
    stManualSycCopy,
    stAllBackUP,
    stAllManualRevCopy,
    stAllManualMirrCopy,
    stAllManualSyc1Copy,
    stAllManualSyc2Copy,
    stAllManualSyccopy,
    stFileMante,
};

} // namespace velv
