// Clean-up of revision folders: in every folder of a revision tree, the revision folders
// older than the keeping period, counted back from the newest one of the same folder.

#include "engine/BackUpData.h"
#include "engine/BackUpJobThread.h"
#include "engine/FileOps.h"
#include "engine/Maintenance.h"
#include "engine/SelectionRules.h"
#include "platform/FileSystem.h"

#include <QFile>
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
        // Before the first revision copy the folder is not there yet: nothing to clean, and
        // no folder that could not be looked at.
        if (ProbePath(p.dCurrentpath) != Existence::Missing) CleanFolder(p);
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

void TBackUpJobThread::CleanFolder(const TDeleteFolderParam& p)
{
    const QString& P = p.dCurrentpath;
    qint64 newest = std::numeric_limits<qint64>::min();
    QString newestName;
    QList<RevisionFolder> L;

    QList<FolderEntry> entries;
    ListFolderReported(P, entries);
    for (const FolderEntry& e : std::as_const(entries)) {
        if (e.isDir) {
            if (IsRevisionFolderName(e.name)) {
                const qint64 t = RevisionFolderMsecs(e.name, e.mtimeNs);
                if (t > newest) {
                    newest = t;
                    newestName = e.name;
                }
                L.append({e.name, t});
            } else {
                TDeleteFolderParam sub = p;
                sub.dCurrentpath = P + e.name + u'/';
                CleanFolder(sub);
            }
        }
        if (StopRequested()) break;
    }
    // After a stop nothing more is deleted: a partial listing does not know the newest
    // revision folder, and would take the record of the files for a folder without any.
    if (StopRequested()) return;

    qsizetype remaining = L.size();
    for (auto it = L.crbegin(); it != L.crend(); ++it) {
        const QString folder = P + it->name + u'/';
        if (RevisionFolderExpired(it->msecs, it->name, newest, newestName, p.dDelTime) &&
            DeleteFolderLogged(folder)) {
            --remaining;
            // The job log keeps every revision folder that went, whatever the view shows.
            mJobLogList.append(u"   [削除] " + folder);
        }
        if (StopRequested()) return;
    }
    // Without a revision folder left, the next revision walk must take every file as new.
    // While the newest stays (a period of 0 keeps it too), the record still matches it.
    if (remaining == 0) {
        const QString record = P + kBackUpDataName;
        if (QFile::exists(record)) QFile::remove(record);
    }
}

bool TBackUpJobThread::DeleteFolderLogged(const QString& f)
{
    PostStatusLine(u"   [削除] " + f, Vis::File, false);
    const bool ok = RecycleF ? DeleteFolderOrRecycle(f, true) : DeleteFolderTree(f, true);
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

bool TBackUpJobThread::DeleteFolderTree(const QString& f, bool recurse)
{
    bool ok = true;
    try {
        QList<FolderEntry> entries;
        ListFolderReported(f, entries);
        for (const FolderEntry& e : std::as_const(entries)) {
            if (!e.isDir) {
                if (DeleteFileOrRecycle(f + e.name, RecycleF))
                    mCounters.DeletedFileCount.fetch_add(1, std::memory_order_relaxed);
            } else if (recurse && ok) {
                // After the first sub-folder that cannot go, the others are left alone.
                ok = DeleteFolderTree(f + e.name + u'/', true);
            }
            if (StopRequested()) break;
        }
        if (!DeleteFolderOrRecycle(f, RecycleF)) ok = false;
    } catch (const std::exception&) {
        ReportFault(QStringLiteral("Error:MA011"));
    }
    return ok;
}

} // namespace velv
