// The revision walk: for every folder of the target tree, find the files that changed
// since the last walk, copy the folder's files into a new dated revision folder when any
// did, and save the file times for the next walk.

#include "engine/BackUpData.h"
#include "engine/BackUpJobThread.h"
#include "engine/FileOps.h"
#include "engine/SelectionRules.h"
#include "platform/FileSystem.h"

#include <QDate>
#include <exception>

namespace velv {

namespace {

constexpr QChar kWideTilde = u'～';

qint64 RoundedMsecs(qint64 nsecs)
{
    return nsecs >= 0 ? (nsecs + 500000) / 1000000 : -((-nsecs + 500000) / 1000000);
}

// "BackUp 2024_03_05", then "_1", "_2" … while the name is taken. A name that cannot be
// looked at (a path too long, a folder without search right, a disk error) ends the search:
// creating the folder then fails and is reported.
QString FreeRevisionFolder(const QString& base)
{
    const QString first = base + u"BackUp " + QDate::currentDate().toString(u"yyyy_MM_dd");
    QString name = first;
    for (int n = 1; ProbePath(name) == Existence::Exists; ++n)
        name = first + u'_' + QString::number(n);
    return name;
}

// Regular files only: a link is neither followed nor copied, as in the mirror; sockets,
// pipes and devices are no files to keep.
bool IsCopyable(const FolderEntry& e)
{
    return e.isFile;
}

// A name with a line break cannot be kept in the record, whose lines pair names and times.
bool FitsTheRecord(const QString& name)
{
    return !name.contains(u'\r') && !name.contains(u'\n');
}

QString ShownName(QString name)
{
    return name.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
}

// A folder the backup writes into must not be walked as part of its own source.
bool IsOwnDestination(const TDataRec& r, const QString& folder)
{
    return (!r.MirrorPath.isEmpty() && folder == r.MirrorPath) ||
           (!r.RevisionPath.isEmpty() && r.RevisionPath != r.TagetDir && folder == r.RevisionPath);
}

} // namespace

void TBackUpJobThread::ScanTargetFolder(int i, const QString& P, const QString& R, const QString& A,
                                        bool rev, bool mir, unsigned v)
{
    try {
        const TDataRec r = GetDataRec(i);
        const QString rel = RelativePath(P, r.TagetDir);
        PostStatusLine(u"   更新をﾁｪｯｸ... " + P, Vis::Status, false);

        TBackUpData O;
        // A record that is no regular file counts as none: every file is copied again.
        if (rev && !O.Load(P + kBackUpDataName))
            PostStatusLine(u"   ** 記録を読めません ** " + P + kBackUpDataName, Vis::Warning,
                           false);

        QList<FolderEntry> entries;
        if (!ListFolderReported(P, entries)) return;

        const WarningSink warn = [this](const QString& line) {
            PostStatusLine(line, Vis::Warning, false);
        };
        bool changed = false;
        QStringList N; // the new record: name, time, name, time …
        N.reserve(rev ? entries.size() * 2 : 0);
        for (const FolderEntry& e : std::as_const(entries)) {
            const QString& n = e.name;
            if (e.isDir) {
                if (!r.SubFoldercopyF || IsRevisionFolderName(n)) {
                } else if (IsOwnDestination(r, P + n + u'/')) {
                    warn(u"   ** 対象から除外 ** " + P + n + u'/');
                } else if (!MatchesFolderFilter(R, A, P, v, n, warn)) {
                } else if (!n.startsWith(kWideTilde) || mir) {
                    ScanTargetFolder(i, P + n + u'/', R, A, rev, mir, (v + 2) % 256);
                }
            } else if (!rev || !IsCopyable(e) || !MatchesFileFilter(n, r.CopyExt, r.ExttaisyoF)) {
            } else if (!FitsTheRecord(n)) {
                PostStatusLine(u"Error:" + P + ShownName(n) + u" にアクセスできません", Vis::Error,
                               true);
                AddError();
            } else {
                const qint64 now = RoundedMsecs(e.mtimeNs);
                qint64 saved = 0;
                bool thisChanged = false;
                switch (O.Find(n, saved)) {
                case RecordTime::Missing:
                    thisChanged = true;
                    break;
                case RecordTime::Found:
                    thisChanged = now > saved;
                    break;
                case RecordTime::Malformed:
                    PostStatusLine(u"Error:" + P + u"のﾁｪｯｸ中にｴﾗｰが発生しました。", Vis::Error,
                                   true);
                    AddError();
                    break;
                }
                if (thisChanged) {
                    changed = true;
                    if (r.UpdateListF)
                        mHost.Additem(i, {n, e.size, QDateTime::fromMSecsSinceEpoch(now)}, rel);
                }
                N << n << RecordTimeText(now);
            }
            if (StopRequested()) break;
        }
        // A stopped walk copies and records nothing more: the next run finds the same changes.
        if (StopRequested()) return;

        if (rev && DiskErr1 < 2) {
            if (changed && !rel.startsWith(kWideTilde)) {
                PostStatusLine(P + u" のﾘﾋﾞｼﾞｮﾝｺﾋﾟｰを実行しています... ", Vis::Always, true);
                // Listed again: the sub-folders were walked since, which may have taken long.
                DiskErr1 = CopyRevision(i, P);
                if (DiskErr1 == 2)
                    PostStatusLine(P + u" のﾘﾋﾞｼﾞｮﾝｺﾋﾟｰを中止しました。", Vis::Warning, true);
            } else {
                PostStatusLine(u"   " + P + u" にﾘﾋﾞｼﾞｮﾝｺﾋﾟｰするﾌｧｲﾙはありませんでした。",
                               Vis::Status, false);
            }
        }
        // The record vouches for a complete copy: after a failed or stopped one it stays as
        // it was. An unchanged record is not rewritten: on a run that found nothing, writing
        // every folder's record would cost more than the whole check.
        if (!N.isEmpty() && !StopRequested() && DiskErr1 == 0 && N != O.Lines())
            WriteBackUpData(P, N);

        if (mir && DiskErr2 < 2) IncrementalCopyFolder(i, P, entries);
    } catch (const std::exception&) {
        ReportFault(QStringLiteral("Error:MA013 "));
    }
}

void TBackUpJobThread::WriteBackUpData(const QString& P, const QStringList& lines)
{
    // Written through a temporary file and a rename, so a failed write leaves the old
    // record whole. Hidden files are those with a leading dot here: the record, whose
    // name has none, keeps its name for the programs that read it.
    const JobErrorReport report{
        [this] { AddError(); },
        [this](const QString& line) { DirectStatusLine(line, Vis::Error); }};
    SaveListUtf8(lines, P + kBackUpDataName, &report);
}

bool TBackUpJobThread::ListFolderReported(const QString& P, QList<FolderEntry>& entries)
{
    QStringList badNames;
    const ListStatus status = ListFolder(P, entries, &badNames);
    if (status == ListStatus::Missing || status == ListStatus::Failed) {
        PostStatusLine(u"Error:" + P + u" にアクセスできません", Vis::Error, true);
        AddError();
        entries.clear();
        return false;
    }
    // Names that are no valid text cannot be copied or recorded: each one is an error.
    for (const QString& bad : std::as_const(badNames)) {
        PostStatusLine(u"Error:" + P + bad + u" にアクセスできません", Vis::Error, true);
        AddError();
    }
    return true;
}

std::uint8_t TBackUpJobThread::CopyRevision(int i, const QString& P)
{
    QList<FolderEntry> entries;
    if (!ListFolderReported(P, entries)) return 0;
    const TDataRec r = GetDataRec(i);
    QStringList files;
    for (const FolderEntry& e : std::as_const(entries))
        if (IsCopyable(e) && FitsTheRecord(e.name) &&
            MatchesFileFilter(e.name, r.CopyExt, r.ExttaisyoF))
            files << e.name;
    return CopyRevisionFiles(i, P, files);
}

std::uint8_t TBackUpJobThread::CopyRevisionFiles(int i, const QString& P, const QStringList& files)
{
    const TDataRec r = GetDataRec(i);
    // On a mount folder with nothing mounted the copies would land on the disk beneath and
    // the records would say they are saved: stop the revision copies of this run instead.
    if (!DriveReady(r.RevisionPath)) return 2;
    if (!EnsureFolder(r.RevisionPath)) return 1;
    const QString D = FreeRevisionFolder(r.RevisionPath + RelativePath(P, r.TagetDir));
    if (!EnsureFolder(D)) return 1;

    std::uint8_t s = 0;
    for (const QString& n : files) {
        PostStatusLine(u"   [ﾘﾋﾞｼﾞｮﾝｺﾋﾟｰ] " + n, Vis::File, false);
        int error = 0;
        if (CopyFileOverwrite(P + n, D + u'/' + n, &error)) {
            AppendStatusLine(QStringLiteral(" <OK>"), Vis::File);
            mCounters.CopiedCount.fetch_add(1, std::memory_order_relaxed);
        } else {
            AppendStatusLine(QStringLiteral(" <NG>"), Vis::File);
            AddError();
            s = std::uint8_t(ClassifyCopyError(error));
            if (s == 2) {
                PostStatusLine(
                    QStringLiteral("Error:ｺﾋﾟｰ先の容量がいっぱいか、書込できません(004)"),
                    Vis::Error, true);
                break;
            }
            PostStatusLine(u"Error:" + P + n + u" のﾘﾋﾞｼﾞｮﾝｺﾋﾟｰができません(005)", Vis::Error,
                           true);
        }
        if (StopRequested()) break;
    }
    return s;
}

} // namespace velv
