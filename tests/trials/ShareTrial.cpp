// The job against real servers on 127.0.0.1 started by the trial itself — sshd seen
// through sshfs, smbd through smbnetfs — with the share as mirror destination, as target
// and as revision path, and the server stopped under a running copy. Root only (servers,
// FUSE mounts, a network namespace per trial); skipped with the reason otherwise.
//
// VELV_TRIAL_SHARE_FILES sets the files of the first copy's tree (default 200 in 20
// folders; 2000 gives 103 folders), VELV_TRIAL_DROPS the drops per direction (default 1),
// VELV_TRIAL_SHARE_KILLS the server kills per target layout (default 3), VELV_TRIAL_SHARE_LOOPS
// the loops of two computers on one share (default 2).
// The figures go to stdout as "[trial] share ..." lines.

#include "JobRun.h"
#include "RecordingHost.h"
#include "ShareWorld.h"
#include "TreeTools.h"
#include "common/TestSupport.h"
#include "platform/FileSystem.h"
#include "settings/FolderPlaces.h"
#include "settings/StartUp.h"

#include <QDir>
#include <QRandomGenerator>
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
    void KillRounds(const QString& served, const QString& target, const QString& where);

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

// The server dies at a random moment of a mirror run whose target is the share (its mount
// point, then a folder below it), while an orphan in every folder of the mirror keeps the
// deletion pass busy: whatever the moment, no copy whose source is on the share goes, the
// places file keeps naming the share, nothing lands in the bare mount folder, and the next
// run with the share back completes.
void ShareTrial::KillRounds(const QString& served, const QString& target, const QString& where)
{
    const QString mirror = root + u"mirror/"_s;
    RemoveTree(mirror);
    WriteSettings({MirrorRecord(target, mirror, true)});
    ExpectComplete(Run(), where + u", first copy"_s);
    const Snapshot source = TakeSnapshot(served);
    QRandomGenerator rng(unsigned(files) * 31 + unsigned(target.size()));
    int lines = 0; // of a run with orphans to delete, the share up
    for (int round = 0; round <= ShareKillRounds(); ++round) {
        const QString at = where + u", kill %1"_s.arg(round);
        for (const QString& folder : TakeSnapshot(mirror).folders + QStringList{QString()})
            WriteFile(mirror + folder + u"孤児%1.txt"_s.arg(round), "orphan");
        const Snapshot before = TakeSnapshot(mirror);
        if (round == 0) { // measures the run the kills fall into
            const ChildResult run = Run();
            ExpectComplete(run, at);
            lines = int(run.lines.size());
            continue;
        }
        const int killAt = 1 + int(rng.bounded(std::max(lines, 1)));
        int seen = 0;
        ++runs;
        const ChildResult run = RunChild({u"backup"_s}, [&](const QString&) {
            if (++seen == killAt) share->Drop();
            return false;
        });
        drops += seen >= killAt ? 1 : 0;
        if (!run.ended) faults.add(at, u"the job did not end"_s);
        lost += CheckNothingLost(source, before, TakeSnapshot(mirror), faults, at);
        const MountPlace place = RememberedPlace(target);
        if (!place.type.startsWith(u"fuse."))
            faults.add(at, u"the places file names "_s + place.mountPoint + u' ' + place.type);
        ASSERT_TRUE(BringBack(at)) << share->error();
        ExpectComplete(Run(), at + u", next run"_s);
        CheckSameFiles(source, TakeSnapshot(mirror), faults, at + u", next run"_s);
    }
}

TEST_P(ShareTrial, AServerKilledDuringAMirrorRunCostsNoMirrorFile)
{
    files = ShareTreeFiles();
    folders = MakeOfficeTree(share->ServerRoot(), files, 23);
    KillRounds(share->ServerRoot(), share->MountedRoot(), u"target at the share's root"_s);
    if (HasFatalFailure()) return;
    const QString below = share->ServerRoot() + u"図面/"_s;
    MakeOfficeTree(below, files / 2, 29);
    KillRounds(below, share->MountedRoot() + u"図面/"_s, u"target below the share's root"_s);
}

// Two computers mirror into folders of their own on one share and sync a third folder with
// it, side by side, each copying new versions of large files on every loop: a temporary copy
// of one is never removed by the other, whatever its process id means there.
TEST_P(ShareTrial, TwoComputersOnOneShareNeverRemoveEachOthersCopies)
{
    const QString shared = share->MountedRoot() + u"NAS共有/"_s;
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    QList<Computer> computers;
    for (const QString& name : {u"A"_s, u"B"_s}) {
        const QString local = root + name + u"/work/"_s, sync = root + name + u"/sync/"_s;
        folders += MakeOfficeTree(local, 20, name == u"A" ? 31 : 37);
        files += 20;
        const QString config = root + name + u"/config"_s;
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        ASSERT_TRUE(ResolveFolders());
        TDataRec rec = MirrorRecord(local, shared + u"ミラー/"_s + name + u'/', true);
        rec.subcopy1F = true;
        rec.SubcopyPath1_1 = sync;
        rec.SubcopyPath1_2 = shared + u"同期/"_s;
        WriteSettings({rec});
        QString machineId;
        if (name == u"B") {
            machineId = root + u"B/machine-id"_s;
            WriteFile(machineId, "b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0\n");
        }
        computers.append({config, machineId});
    }
    qputenv("XDG_CONFIG_HOME", home);
    ASSERT_TRUE(ResolveFolders());
    TempRemovalWatch watch(share->ServerRoot());
    for (int loop = 0; loop < ShareComputerLoops(); ++loop) {
        const QString at = u"loop %1"_s.arg(loop + 1);
        for (const QString& name : {u"A"_s, u"B"_s}) {
            const unsigned seed = unsigned(loop) * 8 + (name == u"A" ? 0 : 4);
            for (unsigned k = 0; k < 2; ++k)
                WriteLargeFile(root + name + u"/work/大判%1.dwg"_s.arg(k), seed + k,
                               6000 - 10 * loop);
            // Ahead of the clock: newer than any copy the share holds.
            WriteLargeFile(root + name + u"/sync/"_s + name + u"大判.dwg"_s, seed + 2,
                           -600 - 10 * loop);
        }
        const QStringList errors = RunSideBySide(computers);
        runs += 2;
        for (qsizetype c = 0; c < errors.size(); ++c)
            if (!errors[c].isEmpty()) faults.add(at, (c ? u"B: "_s : u"A: "_s) + errors[c]);
        const QStringList removed = watch.Removed();
        if (!removed.isEmpty())
            faults.add(at, u"temporary copies removed in flight: "_s + removed.join(u", "));
    }
    for (const QString& name : {u"A"_s, u"B"_s})
        CheckSameFiles(TakeSnapshot(root + name + u"/work/"_s),
                       TakeSnapshot(share->ServerRoot() + u"NAS共有/ミラー/"_s + name + u'/'),
                       faults, u"mirror "_s + name);
}

INSTANTIATE_TEST_SUITE_P(Servers, ShareTrial, ::testing::Values(ShareKind::Ssh, ShareKind::Smb),
                         [](const auto& info) {
                             return std::string(info.param == ShareKind::Ssh ? "Ssh" : "Smb");
                         });

} // namespace
} // namespace velv::test
