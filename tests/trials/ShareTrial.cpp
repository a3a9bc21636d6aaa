// The job against real servers on 127.0.0.1 started by the trial itself — sshd seen
// through sshfs, smbd through smbnetfs — with the share as mirror destination, as target
// and as revision path, and the server stopped under a running copy. Root only (servers,
// FUSE mounts, a network namespace per trial); skipped with the reason otherwise.
//
// VELV_TRIAL_SHARE_FILES sets the files of the first copy's tree (default 200 in 20
// folders; 2000 gives 103 folders), VELV_TRIAL_DROPS the drops per direction (default 1).
// The figures go to stdout as "[trial] share ..." lines.

#include "JobRun.h"
#include "RecordingHost.h"
#include "ShareWorld.h"
#include "TreeTools.h"
#include "common/TestSupport.h"
#include "platform/FileSystem.h"
#include "settings/StartUp.h"

#include <QDir>
#include <cstdio>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velv::test {

// Found by argument lookup, so beside the kind rather than in the anonymous namespace.
void PrintTo(ShareKind kind, std::ostream* os)
{
    *os << (kind == ShareKind::Ssh ? "sshd and sshfs" : "smbd and smbnetfs");
}

namespace {

const QString kNotReady = u"記録媒体が接続されていないか、ﾄﾞﾗｲﾌﾞの準備ができていません。"_s;
const QString kLarge = u"大判図面.dwg"_s;

class ShareTrial : public ::testing::TestWithParam<ShareKind>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ResolveFolders());
        root = MakeTempDir(u"share"_s);
        share = ServedShare::Make(GetParam(), root + u"server/"_s);
        if (!share->error().empty()) GTEST_SKIP() << share->error();
    }

    ChildResult Run()
    {
        ++runs;
        return RunChild({u"backup"_s});
    }
    void ExpectComplete(const ChildResult& run, const QString& where)
    {
        if (!run.ended || run.errors != 0)
            faults.add(where, u"the run did not complete:\n"_s + run.lines.join(u'\n') +
                                  QString::fromUtf8(run.stderrText));
    }
    void ExpectNothingCopied(const ChildResult& run, const QString& where)
    {
        if (run.copied != 0)
            faults.add(where,
                       u"an unchanged run copied %1 files:\n"_s.arg(run.copied) + StepLines(run));
    }
    // A run while the share was down: refused with the reason, the backup not done.
    void ExpectRefused(const ChildResult& run, const QString& where)
    {
        if (!run.ended) faults.add(where, u"the job did not end"_s);
        if (run.errors < 1) faults.add(where, u"no error counted"_s);
        if (!Posted(run, kNotReady)) faults.add(where, u"no line says the share is not there"_s);
        if (LastBackUp() != LongPast()) faults.add(where, u"the backup was marked done"_s);
    }
    // Notes what the job wrote into the bare mount folder, clears it, and mounts again.
    bool BringBack(const QString& where)
    {
        if (IsMountPoint(share->MountPoint())) return share->Restore();
        const QStringList bare = BareEntries(share->MountPoint());
        if (!bare.isEmpty())
            faults.add(where, u"written into the bare mount folder: "_s + bare.join(u", "));
        EmptyFolder(share->MountPoint());
        return share->Restore();
    }
    // A mirror run from `target` into `mirror`, and one more that must find nothing to do;
    // `source` and `copy` are where the trial sees the two trees (server side for a share).
    void CopyTwice(const QString& target, const QString& mirror, const QString& source,
                   const QString& copy, const QString& where)
    {
        WriteSettings({MirrorRecord(target, mirror, true)});
        ExpectComplete(Run(), where);
        CheckSameFiles(TakeSnapshot(source), TakeSnapshot(copy), faults, where);
        ExpectNothingCopied(Run(), where + u", run again"_s);
    }
    void DropRounds(const QString& target, const QString& mirror, const QString& source,
                    const QString& copy, const QString& where);

    void TearDown() override
    {
        if (!share || !share->error().empty()) return;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::printf("[trial] share %s %-50s files %4d in %3d folders  runs %2d  drops %2d  "
                    "files lost %d  faults %d\n",
                    GetParam() == ShareKind::Ssh ? "ssh" : "smb",
                    QString::fromLatin1(test->name()).section(u'/', 0, 0).toUtf8().constData(),
                    files, folders, runs, drops, lost, int(faults.count()));
        std::fflush(stdout);
        EXPECT_EQ(faults.count(), 0) << faults.text().toStdString();
        share.reset();
    }

    QString root;
    std::unique_ptr<ServedShare> share;
    Faults faults;
    int files = 0, folders = 0, runs = 0, drops = 0, lost = 0;
};

// Out to the share byte for byte, then the share's tree back as a target; a second run of
// either finds nothing to copy (a share keeps whole seconds only).
TEST_P(ShareTrial, FirstCopyIsExactAndAnUnchangedRunCopiesNothing)
{
    const QString local = root + u"local/"_s;
    files = ShareTreeFiles();
    folders = MakeOfficeTree(local, files, 7);
    const QString onShare = share->MountedRoot() + u"m/"_s;
    const QString served = share->ServerRoot() + u"m/"_s;
    CopyTwice(local, onShare, local, served, u"mirror on the share"_s);
    const QString back = root + u"back/"_s;
    CopyTwice(onShare, back, served, back, u"target on the share"_s);
}

// Each round brings a new version of the large file and drops the share while it is being
// copied: the copy holds the old version or none, never a part; the next run completes.
void ShareTrial::DropRounds(const QString& target, const QString& mirror, const QString& source,
                            const QString& copy, const QString& where)
{
    WriteSettings({MirrorRecord(target, mirror, true)});
    const ChildResult first = Run();
    ExpectComplete(first, where + u", first copy"_s);
    // Into the folder the walk finishes first, so that a drop leaves most of the tree to do.
    const QString folder = FirstFolderCopied(first, target);
    WriteLargeFile(source + folder + kLarge, 99, 900);
    ExpectComplete(Run(), where + u", old version"_s);
    for (int round = 0; round < ShareDropRounds(); ++round) {
        const QString at = where + u", drop %1"_s.arg(round + 1);
        // Ahead of the clock: newer than the copy whatever time the share gave it.
        WriteLargeFile(source + folder + kLarge, 100 + unsigned(round), -600 - 10 * round);
        const Snapshot before = TakeSnapshot(copy), sources = TakeSnapshot(source);
        const DropRun drop = RunWithDrop(*share, copy + folder, kLarge);
        ++runs;
        drops += drop.dropped ? 1 : 0;
        if (!drop.dropped) faults.add(at, u"the copy was done before the drop"_s);
        if (!drop.run.ended) faults.add(at, u"the job did not end after the drop"_s);
        if (drop.run.errors < 1) faults.add(at, u"no error counted for the broken copy"_s);
        lost += CheckNothingLost(sources, before, TakeSnapshot(copy), faults, at);
        ASSERT_TRUE(BringBack(at)) << share->error();
        ExpectComplete(Run(), at + u", next run"_s);
        CheckSameFiles(TakeSnapshot(source), TakeSnapshot(copy), faults, at + u", next run"_s);
        ExpectNothingCopied(Run(), at + u", run again"_s);
    }
}

TEST_P(ShareTrial, ADropMidCopyLosesNoFileAndTheNextRunCompletes)
{
    const QString local = root + u"local/"_s;
    folders = MakeOfficeTree(local, 30, 11);
    files = 31;
    DropRounds(local, share->MountedRoot() + u"m/"_s, local, share->ServerRoot() + u"m/"_s,
               u"mirror on the share"_s);
    if (HasFatalFailure()) return;
    const QString served = share->ServerRoot() + u"t/"_s;
    MakeOfficeTree(served, 30, 12);
    DropRounds(share->MountedRoot() + u"t/"_s, root + u"back/"_s, served, root + u"back/"_s,
               u"target on the share"_s);
}

// The share itself is the target. Unmounted, it is a bare folder; emptied, it holds no
// file: neither may cost the mirror a file, nor count as a backup done.
TEST_P(ShareTrial, AnUnmountedOrEmptiedTargetDeletesNothingFromTheMirror)
{
    const QString served = share->ServerRoot(), mirror = root + u"mirror/"_s;
    folders = MakeOfficeTree(served, 30, 13);
    files = 30;
    WriteSettings({MirrorRecord(share->MountedRoot(), mirror, true)});
    ExpectComplete(Run(), u"first copy"_s);
    const Snapshot source = TakeSnapshot(served), kept = TakeSnapshot(mirror);
    CheckSameFiles(source, kept, faults, u"first copy"_s);

    ForgetLastBackUp();
    share->Drop();
    ExpectRefused(Run(), u"unmounted"_s);
    lost += CheckNothingLost(source, kept, TakeSnapshot(mirror), faults, u"unmounted"_s);
    ASSERT_TRUE(BringBack(u"unmounted"_s)) << share->error();
    ExpectComplete(Run(), u"mounted again"_s);
    CheckSameFiles(source, TakeSnapshot(mirror), faults, u"mounted again"_s);

    const QString saved = root + u"saved/"_s;
    CopyTree(served, saved);
    EmptyFolder(served);
    const ChildResult emptied = Run();
    if (!emptied.ended || emptied.errors < 1)
        faults.add(u"emptied"_s, u"no error for a mirror that would lose every file"_s);
    lost += CheckNothingLost(source, kept, TakeSnapshot(mirror), faults, u"emptied"_s);

    QProcess::execute(u"cp"_s, {u"-a"_s, saved + u'.', served});
    ExpectComplete(Run(), u"target back"_s);
    CheckSameFiles(source, TakeSnapshot(mirror), faults, u"target back"_s);
}

// A change made while the share holding the revisions is down: the down run writes nothing
// into the bare mount folder and keeps the change unrecorded, so the first run after the
// share is back makes its revision.
TEST_P(ShareTrial, ARevisionCopyMissedWhileTheShareWasDownIsMadeOnceItIsBack)
{
    const QString local = root + u"local/"_s, revisions = share->ServerRoot() + u"r/"_s;
    folders = MakeOfficeTree(local, 30, 17);
    files = 30;
    WriteSettings({RevisionRecord(local, share->MountedRoot() + u"r/"_s)});
    ExpectComplete(Run(), u"first copy"_s);
    CheckRevisionsHold(TakeSnapshot(local), TakeSnapshot(revisions), faults, u"first copy"_s);
    ExpectNothingCopied(Run(), u"run again"_s);

    const QStringList names = TakeSnapshot(local).files.keys();
    const auto inFolder = std::find_if(names.cbegin(), names.cend(), [](const QString& rel) {
        return rel.contains(u'/') && !rel.endsWith(u"BackUpData.dat");
    });
    ASSERT_NE(inFolder, names.cend());
    const QString changed = *inFolder;
    WriteFile(local + changed, "a version made while the share was down");
    SetMtime(local + changed, 5);
    const QString record = local + changed.section(u'/', 0, -2) + u"/BackUpData.dat"_s;
    const QByteArray recorded = ReadFile(record);

    ForgetLastBackUp();
    share->Drop();
    ExpectRefused(Run(), u"share down"_s);
    if (ReadFile(record) != recorded)
        faults.add(u"share down"_s, u"the record took in a change that never reached the share"_s);
    ASSERT_TRUE(BringBack(u"share down"_s)) << share->error();

    ExpectComplete(Run(), u"share back"_s);
    CheckRevisionsHold(TakeSnapshot(local), TakeSnapshot(revisions), faults, u"share back"_s);
    if (ReadFile(record) == recorded)
        faults.add(u"share back"_s, u"the record was not updated after the copy"_s);
    ExpectNothingCopied(Run(), u"share back, run again"_s);
}

INSTANTIATE_TEST_SUITE_P(Servers, ShareTrial, ::testing::Values(ShareKind::Ssh, ShareKind::Smb),
                         [](const auto& info) {
                             return std::string(info.param == ShareKind::Ssh ? "Ssh" : "Smb");
                         });

} // namespace
} // namespace velv::test
