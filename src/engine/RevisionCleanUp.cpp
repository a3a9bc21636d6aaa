// Clean-up of revision folders: in every folder of a revision tree, the revision folders
// older than the keeping period, counted back from the newest one of the same folder.

#include "engine/BackUpData.h"
#include "engine/BackUpJobThread.h"
#include "engine/FileOps.h"
#include "engine/Maintenance.h"
#include "engine/SelectionRules.h"
#include "engine/Thinning.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

#include <cerrno>
#include <exception>
#include <limits>

namespace velv {

namespace {

struct RevisionFolder
{
    QString name;
    qint64 msecs = 0;
};

} // namespace

void TBackUpJobThread::CleanRevisionFolders(const TDeleteFolderParam& p)
{
    const int deletedBefore = mCounters.DeletedFolderCount.load(std::memory_order_relaxed);
    try {
        // The folder the user chose may be a link; nothing below it is reached through one.
        // Before the first revision copy the folder is not there yet: nothing to clean, and
        // no folder that could not be looked at.
        DestFolder root;
        const int err = OpenFolderBelow(p.dCurrentpath, {}, root, false);
        if (err == 0)
            CleanFolder(p, root);
        else if (err != ENOENT)
            NoAccessError(p.dCurrentpath);
        // One line for the whole tree: a line for every folder that kept all its revisions
        // would bury the ones that went.
        if (!StopRequested() &&
            mCounters.DeletedFolderCount.load(std::memory_order_relaxed) == deletedBefore)
            PostStatusLine(u"   " + p.dCurrentpath + u" に削除するﾌｫﾙﾀﾞはありませんでした。",
                           Vis::Status, false);
    } catch (const std::exception&) {
        ReportFault(QStringLiteral("Error:MA010"));
    }
}

void TBackUpJobThread::CleanFolder(const TDeleteFolderParam& p, const DestFolder& folder)
{
    const QString& P = p.dCurrentpath;
    qint64 newest = std::numeric_limits<qint64>::min();
    QString newestName;
    QList<RevisionFolder> L;

    QList<FolderEntry> entries;
    ListFolderReported(folder, P, entries);
    for (const FolderEntry& e : std::as_const(entries)) {
        if (e.isDir && !e.isLink) {
            // A kept one is the user's: never deleted, but cleaned inside like any folder.
            if (IsRevisionFolderName(e.name) && !IsKeptRevisionFolderName(e.name)) {
                const qint64 t = RevisionFolderMsecs(e.name, e.mtimeNs);
                if (t > newest) {
                    newest = t;
                    newestName = e.name;
                }
                L.append({e.name, t});
            } else {
                TDeleteFolderParam sub = p;
                sub.dCurrentpath = P + e.name + u'/';
                DestFolder subFolder;
                // A folder put there as a link since the listing is not entered.
                if (OpenSubFolder(folder, e.name, subFolder, false) == 0)
                    CleanFolder(sub, subFolder);
                else
                    NoAccessError(sub.dCurrentpath);
            }
        }
        if (StopRequested()) break;
    }
    // After a stop nothing more is deleted: a partial listing does not know the newest
    // revision folder, and would take the record of the files for a folder without any.
    if (StopRequested()) return;

    // Which of them go: by the backup's thinning, or by the keeping period; a folder the
    // user marked kept never goes.
    QList<bool> goes(L.size(), false);
    if (p.dThin.Enabled) {
        QStringList names;
        for (const RevisionFolder& f : std::as_const(L))
            names << f.name;
        const QList<TThinVerdict> verdicts = ThinRevisions(ReadRevisions(folder, names), p.dThin);
        for (qsizetype k = 0; k < L.size(); ++k)
            goes[k] = !verdicts[k].keep;
    } else {
        for (qsizetype k = 0; k < L.size(); ++k)
            goes[k] =
                RevisionFolderExpired(L[k].msecs, L[k].name, newest, newestName, p.dDelTime) &&
                !IsMarkedKept(folder, L[k].name);
    }
    const QString tag = p.dThin.Enabled ? QStringLiteral("[間引き]") : QStringLiteral("[削除]");

    qsizetype remaining = L.size();
    for (qsizetype k = L.size() - 1; k >= 0; --k) {
        const QString path = P + L[k].name + u'/';
        if (goes[k] && DeleteFolderLogged(folder, L[k].name, path, tag, RecycleF)) {
            --remaining;
            // The job log keeps every revision folder that went, whatever the view shows.
            if (!Planning()) mJobLogList.append(u"   " + tag + u' ' + path);
        }
        if (StopRequested()) return;
    }
    // Without a revision folder left, the next revision walk must take every file as new.
    // While the newest stays (a period of 0 keeps it too), the record still matches it.
    if (remaining != 0) return;
    const QString record = QString::fromUtf16(kBackUpDataName);
    FolderEntry held;
    if (!Planning())
        RemoveFileIn(folder, record);
    else if (StatIn(folder, record, held) == 0)
        PlannedHousekeeping();
}

bool TBackUpJobThread::DeleteFolderLogged(const DestFolder& parent, const QString& name,
                                          const QString& f)
{
    return DeleteFolderLogged(parent, name, f, QStringLiteral("[削除]"), RecycleF);
}

bool TBackUpJobThread::DeleteFolderLogged(const DestFolder& parent, const QString& name,
                                          const QString& f, const QString& tag, bool recycle)
{
    if (Planning()) {
        Planned({PlanAction::Delete, f,
                 tag == u"[削除]" ? QStringLiteral("保存期間を過ぎたﾘﾋﾞｼﾞｮﾝﾌｫﾙﾀﾞ")
                                  : QStringLiteral("間引かれるﾘﾋﾞｼﾞｮﾝﾌｫﾙﾀﾞ"),
                 0, true});
        return true;
    }
    PostStatusLine(u"   " + tag + u' ' + f, Vis::File, false);
    const bool ok =
        recycle ? MoveToTrashFrom(parent, name, f) == 0 : DeleteFolderTree(parent, name, f);
    if (ok) {
        mCounters.DeletedFolderCount.fetch_add(1, std::memory_order_relaxed);
        AppendStatusLine(QStringLiteral(" <OK>"), Vis::File);
        return true;
    }
    AppendStatusLine(QStringLiteral(" <NG>"), Vis::File);
    PostStatusLine(u"Error:" + f + u" を削除できませんでした(012)", Vis::Error, true);
    AddError();
    return false;
}

bool TBackUpJobThread::DeleteFolderTree(const DestFolder& parent, const QString& name,
                                        const QString& f)
{
    DestFolder folder;
    const int err = OpenSubFolder(parent, name, folder, false);
    if (err == ELOOP || err == ENOTDIR) {
        // Not the folder the listing found: a link put there goes as a link, and nothing it
        // points at is touched; anything else stays.
        FolderEntry e;
        return StatIn(parent, name, e) == 0 && e.isLink && RemoveFileIn(parent, name) == 0;
    }
    if (err) return false;
    QList<FolderEntry> entries;
    QStringList badNames; // no valid text: they stay, and the folder with them
    const ListStatus listed =
        ListFolder(folder, entries, &badNames, nullptr, ListDetail::KindsOnly);
    if (listed == ListStatus::Missing || listed == ListStatus::Failed) {
        NoAccessError(f);
        return false;
    }
    for (const QString& bad : std::as_const(badNames))
        NoAccessError(f + bad);
    bool ok = true;
    for (const FolderEntry& e : std::as_const(entries)) {
        if (e.isDir && !e.isLink) {
            // After the first sub-folder that cannot go, the others are left alone.
            if (ok) ok = DeleteFolderTree(folder, e.name, f + e.name + u'/');
        } else if (DeleteFileIn(folder, e.name, f + e.name, false)) {
            mCounters.DeletedFileCount.fetch_add(1, std::memory_order_relaxed);
        }
        if (StopRequested()) return false;
    }
    return RemoveEmptyFolderIn(parent, name) == 0;
}

} // namespace velv
