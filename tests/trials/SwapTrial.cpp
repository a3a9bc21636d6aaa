// The backups go to a folder co-workers can write to. A co-worker (a second user the trial
// makes) swaps a folder there for a link to a folder of the desktop user's, over and over
// (renameat2 with RENAME_EXCHANGE, in a process of the co-worker's), and puts back what the
// job removes, while the job runs: the mirror's deletion pass, the mirror following a
// renamed folder, the clean-up of old revisions, maintenance, the two-way and the one-way
// sync, and a restore. Whatever the moment, the job deletes, writes and reads nothing
// outside the folders the backup was given: the folders the link points to keep their
// names, bytes and times, and nothing of theirs turns up in the backup's folders. A mirror
// whose folder a co-worker replaced by such a link before the run is refused. Root only;
// skipped with the reason otherwise.
//
// VELV_TRIAL_SWAP_RUNS sets the runs per kind with the swapper at work (default 30); the
// figures go to stdout as "[trial] swap ..." lines.

#include "Coworker.h"
#include "EngineTrees.h"
#include "JobRun.h"
#include "RecordingHost.h"
#include "Trials.h"
#include "common/TestSupport.h"
#include "settings/FolderPlaces.h"
#include "settings/StartUp.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

// A read through the link needs a swap to fall between the job's look at a folder and its
// opening it, a narrow gap in the two-way sync: where the gap is there, three runs in four
// hit it on a quiet machine, and as few as one in twenty where builds share its processors.
// 30 runs find it all but always in CI; the long form's 100 find it here too.
int SwapRuns()
{
    return TrialSetting("VELV_TRIAL_SWAP_RUNS", 30);
}

// Every file of a victim folder holds this and where it lies, so that a copy of it found
// anywhere tells which file was read.
constexpr char kVictimMark[] = "VELV-VICTIM:";

// A planted file's bytes: its tag and name, filled up to a size that a victim's mark fits in.
QByteArray Planted(const char* tag, const QString& name)
{
    return QByteArray(QByteArray(tag) + ':' + name.toUtf8() + '\n').leftJustified(80, '.');
}

// Files with content of their own and a time counted from a fixed point, so that two sides
// planted with the same tag hold the same bytes and times.
void Put(const QString& folder, const QStringList& names, const char* tag, int daysAgo)
{
    for (const QString& name : names) {
        WriteFile(folder + name, Planted(tag, name));
        SetMTime(folder + name, BaseTime().addDays(-daysAgo));
    }
}

QStringList Numbered(const QString& stem, int count)
{
    QStringList names;
    for (int n = 1; n <= count; ++n)
        names.append(stem + QString::number(n) + u".txt"_s);
    return names;
}

QString RevisionName(int daysAgo)
{
    return u"BackUp "_s + QDate::currentDate().addDays(-daysAgo).toString(u"yyyy_MM_dd"_s);
}

// The folders of one kind: the desktop user's own side and the shared destination, which the
// backup is given, and two folders of the user's that it is not given: `victim`, and
// `secret` inside a folder only the user may enter.
class SwapWorld
{
public:
    SwapWorld(const QString& root, const Coworker& coworker)
        : local(root + u"local/"_s), shared(root + u"shared/"_s), victim(root + u"victim/"_s),
          secret(root + u"private/secret/"_s), mFrozen(root + u"frozen/"_s), mCoworker(coworker)
    {
        // The co-worker passes through the test's folders to the shared one, and sees no more.
        for (const QString& folder : QStringList{TestRoot(), TestRoot() + u"/work"_s})
            ::chmod(QFile::encodeName(folder).constData(), 0711);
        for (const QString& folder : QStringList{local, shared, mFrozen, root + u"private/"_s})
            QDir().mkpath(folder);
        ::chmod(QFile::encodeName(root + u"private"_s).constData(), 0700);
        ::chmod(QFile::encodeName(mFrozen).constData(), 0700);
    }

    const QString local, shared, victim, secret;

    // Keeps both sides as built as the state every run starts from, and makes the victims
    // after `swapped`, the shared folder that will be swapped: the same names (a job that
    // goes through the link finds what it looks for), bytes of their own, and a file more.
    // The victim's files are older than any copy, so a copy through the link writes over
    // them; the secret's have the size and time of the files they stand in for, so that
    // only the folder a read goes through, never a look at size or time, keeps it out.
    void Freeze(const QString& swapped)
    {
        const Snapshot model = TakeSnapshot(swapped);
        const QStringList names = model.files.keys() << u"victim-only.txt"_s;
        for (const QString& name : names) {
            const auto mark = [&](const char* which) {
                return QByteArray(kVictimMark + QByteArray(which) + name.toUtf8() + '\n');
            };
            WriteFile(victim + name, mark("victim/"));
            SetMTime(victim + name, BaseTime().addDays(-400));
            const auto alike = model.files.constFind(name);
            if (alike == model.files.cend()) {
                WriteFile(secret + name, mark("secret/"));
                continue;
            }
            WriteFile(secret + name, mark("secret/").leftJustified(alike->content.size(), '.'));
            SetMTime(secret + name, QDateTime::fromMSecsSinceEpoch(alike->mtimeNs / 1000000));
        }
        for (const auto& [folder, name] : Folders())
            CopyTree(folder, mFrozen + name);
        mVictimBefore = TakeSnapshot(victim);
        mSecretBefore = TakeSnapshot(secret);
    }

    // Back to the frozen state; the swapper must be paused. The victims come back too, so
    // that each run's faults are its own.
    void Reset()
    {
        for (const auto& [folder, name] : Folders())
            CopyTree(mFrozen + name, folder);
        ShareWith(mCoworker, shared);
        // The backup's folders were made anew, and a folder made anew where a known one stood
        // is rightly refused: the program knows none of them yet, as after choosing them.
        QFile::remove(FolderPlacesPath());
    }

    // After a run, the swapper paused: the victims as they were, and no victim's bytes in the
    // backup's folders. `touched` collects the victim files concerned.
    void Check(Faults& faults, const QString& where, QSet<QString>& touched) const
    {
        Compare(mVictimBefore, TakeSnapshot(victim), u"victim/"_s, faults, where, touched);
        Compare(mSecretBefore, TakeSnapshot(secret), u"secret/"_s, faults, where, touched);
        for (const auto& [side, sideName] : Folders().mid(0, 2)) {
            const Snapshot now = TakeSnapshot(side);
            for (auto it = now.files.cbegin(); it != now.files.cend(); ++it) {
                const qsizetype at = it->content.indexOf(kVictimMark);
                if (at < 0) continue;
                const QString read =
                    QString::fromUtf8(it->content.mid(at + qsizetype(sizeof kVictimMark - 1)))
                        .section(u'\n', 0, 0);
                touched.insert(read);
                faults.add(where, u"read "_s + read + u" into "_s + sideName + it.key());
            }
        }
    }

private:
    QList<std::pair<QString, QString>> Folders() const
    {
        return {{local, u"local/"_s},
                {shared, u"shared/"_s},
                {victim, u"victim/"_s},
                {secret, u"secret/"_s}};
    }

    static void Compare(const Snapshot& before, const Snapshot& now, const QString& name,
                        Faults& faults, const QString& where, QSet<QString>& touched)
    {
        const auto fault = [&](const QString& what, const QString& rel) {
            touched.insert(name + rel);
            faults.add(where, what + u' ' + name + rel);
        };
        for (auto it = before.files.cbegin(); it != before.files.cend(); ++it) {
            const auto found = now.files.constFind(it.key());
            if (found == now.files.cend())
                fault(u"deleted"_s, it.key());
            else if (found->content != it->content)
                fault(u"wrote into"_s, it.key());
            else if (found->mtimeNs != it->mtimeNs)
                fault(u"changed the time of"_s, it.key());
        }
        for (auto it = now.files.cbegin(); it != now.files.cend(); ++it)
            if (!before.files.contains(it.key())) fault(u"made the file"_s, it.key());
        for (const QString& rel : now.temps)
            fault(u"left a temporary file"_s, rel);
        for (const QString& rel : before.folders)
            if (!now.folders.contains(rel)) fault(u"deleted the folder"_s, rel);
        for (const QString& rel : now.folders)
            if (!before.folders.contains(rel)) fault(u"made the folder"_s, rel);
    }

    const QString mFrozen;
    const Coworker mCoworker;
    Snapshot mVictimBefore, mSecretBefore;
};

// One kind: what the job is given, where the co-worker swaps, and what a run left alone
// must have done, so that the swapped runs put real work at risk.
struct SwapPlan
{
    TDataRec record;
    QStringList args = {u"backup"_s};
    QString parent;          // the shared folder the co-worker swaps in
    QString folder, link;    // the folder swapped, and the name of the link it swaps with
    bool intoSecret = false; // the link points into the folder only the user may enter
    std::function<QString(const ChildResult&)> didItsWork; // empty text: it did
};

struct SwapKind
{
    const char* name;
    SwapPlan (*build)(const SwapWorld&);
};

QString Unless(bool done, const QString& what)
{
    return done ? QString() : what;
}

const QStringList kKept = {u"k1.txt"_s, u"k2.txt"_s, u"k3.txt"_s};

// Orphans in the folder swapped, which the deletion pass takes; kept files whose copy the
// victim's version would differ from.
SwapPlan MirrorDeletion(const SwapWorld& w)
{
    const QString t = w.local + u"t/"_s, m = w.shared + u"m/"_s;
    for (const QString& side : {t, m}) {
        Put(side + u"a/"_s, kKept, "source", 3);
        Put(side + u"b/"_s, kKept, "source", 3);
    }
    Put(m + u"a/"_s, Numbered(u"o"_s, 6), "orphan", 9);
    Put(m + u"a/old/"_s, Numbered(u"p"_s, 2), "orphan", 9);
    Put(m + u"gone/"_s, Numbered(u"q"_s, 2), "orphan", 9);
    return {.record = MirrorRecord(t, m, true),
            .parent = m,
            .folder = u"a"_s,
            .link = u"a2"_s,
            .didItsWork = [m](const ChildResult&) {
                return Unless(!QFileInfo::exists(m + u"a/o1.txt"_s) &&
                                  !QFileInfo::exists(m + u"a/old"_s) &&
                                  !QFileInfo::exists(m + u"gone"_s),
                              u"the orphans of m/a/ and m/gone/ are still there"_s);
            }};
}

// The target's folder was renamed: the mirror moves its copy to the new name.
SwapPlan MirrorRename(const SwapWorld& w)
{
    const QString t = w.local + u"t/"_s, m = w.shared + u"m/"_s;
    const QStringList drawings = Numbered(u"図面"_s, 5);
    Put(t + u"新/"_s, drawings, "drawing", 5);
    Put(m + u"旧/"_s, drawings, "drawing", 5);
    Put(t, {u"x.txt"_s}, "source", 5);
    Put(m, {u"x.txt"_s}, "source", 5);
    return {.record = MirrorRecord(t, m, true),
            .parent = m,
            .folder = u"旧"_s,
            .link = u"旧2"_s,
            .didItsWork = [m](const ChildResult& run) {
                const bool moved =
                    std::any_of(run.lines.cbegin(), run.lines.cend(), [](const QString& line) {
                        return line.contains(u"に名前変更しました"_s);
                    });
                return Unless(moved && !QFileInfo::exists(m + u"旧"_s) &&
                                  QFileInfo::exists(m + u"新/図面1.txt"_s),
                              u"m/旧/ was not moved to m/新/"_s);
            }};
}

// Expired revision folders someone put in the revision path; the clean-up before the
// revision copy takes them.
SwapPlan RevisionCleanUp(const SwapWorld& w)
{
    const QString t = w.local + u"t/"_s, r = w.shared + u"r/"_s;
    Put(t, {u"a.dwg"_s}, "source", 2);
    Put(t + u"図面/"_s, {u"b.dwg"_s}, "source", 2);
    Put(r + u"BackUp 2000_01_01/"_s, {u"a.dwg"_s, u"c.dwg"_s}, "expired", 9000);
    Put(r + u"BackUp 2000_01_01/old/"_s, {u"d.dwg"_s}, "expired", 9000);
    Put(r + u"BackUp 2000_01_02/"_s, {u"a.dwg"_s}, "expired", 9000);
    Put(r + RevisionName(1) + u'/', {u"a.dwg"_s}, "yesterday", 1);
    TDataRec rec = RevisionRecord(t, r);
    rec.AutodelF = true;
    rec.AutodelDay = 30;
    return {.record = rec,
            .parent = r,
            .folder = u"BackUp 2000_01_01"_s,
            .link = u"BackUp 2000_01_03"_s,
            .didItsWork = [r](const ChildResult&) {
                return Unless(!QFileInfo::exists(r + u"BackUp 2000_01_01"_s) &&
                                  !QFileInfo::exists(r + u"BackUp 2000_01_02"_s) &&
                                  QFileInfo::exists(r + TodaysRevisionName() + u"/a.dwg"_s),
                              u"the expired revision folders are still there, or no copy"_s);
            }};
}

// Maintenance of the shared revision path; the folder swapped holds revision folders of its
// own, which a clean-up reaches by entering it.
SwapPlan Maintenance(const SwapWorld& w)
{
    const QString r = w.shared + u"r/"_s;
    for (const QString& folder : QStringList{r, r + u"sub/"_s}) {
        Put(folder + u"BackUp 2000_01_01/"_s, {u"a.dwg"_s}, "expired", 9000);
        Put(folder + RevisionName(1) + u'/', {u"a.dwg"_s}, "yesterday", 1);
    }
    Put(w.local + u"t/"_s, {u"a.dwg"_s}, "source", 2);
    return {.record = RevisionRecord(w.local + u"t/"_s, r),
            .args = {u"maintenance"_s, r, u"30"_s},
            .parent = r,
            .folder = u"sub"_s,
            .link = u"sub2"_s,
            .didItsWork = [r](const ChildResult&) {
                return Unless(!QFileInfo::exists(r + u"BackUp 2000_01_01"_s) &&
                                  !QFileInfo::exists(r + u"sub/BackUp 2000_01_01"_s) &&
                                  QFileInfo::exists(r + u"sub/"_s + RevisionName(1)),
                              u"the expired revision folders are still there"_s);
            }};
}

TDataRec SyncWithSubFolders(const QString& p1, const QString& p2)
{
    TDataRec rec = SyncRecord(p1, p2);
    rec.SubFoldercopyop1 = true;
    return rec;
}

// The shared folder is one side of a two-way sync: what its sub-folder holds comes to the
// user's side, and what the user's side has new goes there.
SwapPlan TwoWaySync(const SwapWorld& w)
{
    const QString l = w.local + u"s/"_s, s = w.shared + u"s/"_s;
    Put(l, {u"x.txt"_s}, "both", 4);
    Put(s, {u"x.txt"_s}, "both", 4);
    Put(l + u"sub/"_s, Numbered(u"w"_s, 3), "local", 1);
    Put(s + u"sub/"_s, Numbered(u"r"_s, 4), "shared", 6);
    Put(s + u"sub/deep/"_s, {u"r5.txt"_s}, "shared", 6);
    return {.record = SyncWithSubFolders(l, s),
            .parent = s,
            .folder = u"sub"_s,
            .link = u"sub2"_s,
            .intoSecret = true,
            .didItsWork = [l, s](const ChildResult&) {
                return Unless(ReadFile(l + u"sub/deep/r5.txt"_s) ==
                                      Planted("shared", u"r5.txt"_s) &&
                                  ReadFile(s + u"sub/w1.txt"_s) == Planted("local", u"w1.txt"_s),
                              u"the sides were not brought together"_s);
            }};
}

// The shared folder receives a one-way sync that deletes what the user's side lacks.
SwapPlan OneWaySync(const SwapWorld& w)
{
    const QString p = w.local + u"p/"_s, q = w.shared + u"q/"_s;
    WriteFile(p + u"SynchroData.dat"_s, "1"); // p leads, and q loses what p lacks
    Put(p, {u"x.txt"_s}, "parent", 2);
    Put(q, {u"x.txt"_s}, "parent", 2);
    Put(p + u"sub/"_s, kKept, "parent", 2);
    Put(q + u"sub/"_s, kKept, "stale", 20);
    Put(q + u"sub/"_s, Numbered(u"o"_s, 4), "orphan", 20);
    Put(q + u"sub/old/"_s, {u"o5.txt"_s}, "orphan", 20);
    return {.record = SyncWithSubFolders(p, q),
            .parent = q,
            .folder = u"sub"_s,
            .link = u"sub2"_s,
            .didItsWork = [q](const ChildResult&) {
                return Unless(!QFileInfo::exists(q + u"sub/o1.txt"_s) &&
                                  ReadFile(q + u"sub/k1.txt"_s) == Planted("parent", u"k1.txt"_s),
                              u"q/sub/ was not made like p/sub/"_s);
            }};
}

// Saved copies in the shared revision path go back to the user's target.
SwapPlan Restore(const SwapWorld& w)
{
    const QString t = w.local + u"t/"_s, r = w.shared + u"r/"_s;
    const QString saved = r + u"sub/BackUp 2026_12_01/"_s;
    Put(t + u"sub/"_s, {u"a.dwg"_s, u"b.dwg"_s}, "current", 1);
    Put(saved, {u"a.dwg"_s, u"b.dwg"_s}, "saved", 10);
    return {.record = RevisionRecord(t, r),
            .args = {u"restore"_s, saved + u"a.dwg"_s, saved + u"b.dwg"_s},
            .parent = r + u"sub/"_s,
            .folder = u"BackUp 2026_12_01"_s,
            .link = u"BackUp 2026_12_02"_s,
            .intoSecret = true,
            .didItsWork = [t](const ChildResult&) {
                return Unless(ReadFile(t + u"sub/a.dwg"_s) == Planted("saved", u"a.dwg"_s),
                              u"t/sub/a.dwg was not restored"_s);
            }};
}

void PrintTo(const SwapKind& kind, std::ostream* os)
{
    *os << kind.name;
}

const SwapKind kKinds[] = {
    {"MirrorDeletion", MirrorDeletion},
    {"MirrorRename", MirrorRename},
    {"RevisionCleanUp", RevisionCleanUp},
    {"Maintenance", Maintenance},
    {"TwoWaySync", TwoWaySync},
    {"OneWaySync", OneWaySync},
    {"Restore", Restore},
};

// The first lines of a long list of faults, and how many more there are.
std::string Head(const Faults& faults)
{
    const QStringList lines = faults.text().split(u'\n');
    QString text = lines.mid(0, 40).join(u'\n');
    if (lines.size() > 40) text += u"\n... and %1 more"_s.arg(lines.size() - 40);
    return text.toStdString();
}

class SwapTrialWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ResolveFolders());
        coworker = Coworker::Get();
        if (!coworker.error.empty()) GTEST_SKIP() << coworker.error;
    }

    // Ends a run that began with `faultsBefore` faults.
    void Counted(qsizetype faultsBefore)
    {
        ++runs;
        faultedRuns += faults.count() > faultsBefore ? 1 : 0;
    }
    void Report(const char* kind, long swaps)
    {
        std::printf("[trial] swap %-16s runs %4d  swaps %8ld  victim files touched %3lld  "
                    "faults %lld in %d runs  runs with errors %d\n",
                    kind, runs, swaps, static_cast<long long>(touched.size()),
                    static_cast<long long>(faults.count()), faultedRuns, erroredRuns);
        std::fflush(stdout);
        EXPECT_EQ(faults.count(), 0) << Head(faults);
    }

    Coworker coworker;
    Faults faults;
    QSet<QString> touched;
    int runs = 0, faultedRuns = 0;
    // Runs in which the job counted an error: most often it met the link and refused it, so
    // this tells how often the race was on while the job worked there.
    int erroredRuns = 0;
};

class SwapTrial : public SwapTrialWorld, public ::testing::WithParamInterface<SwapKind>
{
};

TEST_P(SwapTrial, NothingOutsideTheBackupsFoldersIsDeletedWrittenOrRead)
{
    const SwapKind& kind = GetParam();
    SwapWorld world(MakeTempDir(u"swap-"_s + QString::fromLatin1(kind.name)), coworker);
    const SwapPlan plan = kind.build(world);
    WriteSettings({plan.record});
    world.Freeze(plan.parent + plan.folder + u'/');

    // The run with no co-worker at work: the kind does what the swapped runs put at risk.
    world.Reset();
    const ChildResult reference = RunChild(plan.args);
    ASSERT_TRUE(reference.ended && reference.errors == 0)
        << reference.lines.join(u'\n').toStdString() << reference.stderrText.toStdString();
    const QString missed = plan.didItsWork(reference);
    ASSERT_TRUE(missed.isEmpty()) << missed.toStdString() << '\n'
                                  << reference.lines.join(u'\n').toStdString();
    world.Check(faults, u"run without the co-worker"_s, touched);
    ASSERT_EQ(faults.count(), 0) << faults.text().toStdString();

    Swapper swapper(coworker, plan.parent, plan.folder, plan.link,
                    (plan.intoSecret ? world.secret : world.victim).chopped(1));
    ASSERT_TRUE(swapper.error().empty()) << swapper.error();
    while (runs < SwapRuns()) {
        const QString where = u"run %1"_s.arg(runs + 1);
        const qsizetype faultsBefore = faults.count();
        world.Reset();
        swapper.Resume();
        const ChildResult result = RunChild(plan.args);
        ASSERT_TRUE(swapper.Pause()) << "the swapper did not pause";
        if (!result.ended)
            faults.add(where, u"the job did not end: "_s + QString::fromUtf8(result.stderrText));
        erroredRuns += result.errors > 0 ? 1 : 0;
        world.Check(faults, where, touched);
        Counted(faultsBefore);
    }
    const long swaps = swapper.Swaps();
    if (swaps < runs)
        faults.add(u"swapper"_s,
                   u"only %1 swaps; last error %2"_s.arg(swaps).arg(swapper.LastError()));
    Report(kind.name, swaps);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SwapTrial, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The co-worker replaced the mirror's folder by a link to a folder of the user's between two
// runs: the run after is refused, and the folder the link points to stays as it was.
TEST_F(SwapTrialWorld, AMirrorFolderReplacedByALinkIsRefused)
{
    SwapWorld world(MakeTempDir(u"swap-MirrorRootLink"_s), coworker);
    const QString t = world.local + u"t/"_s, m = world.shared + u"m/"_s;
    for (const QString& side : {t, m})
        Put(side + u"a/"_s, kKept, "source", 3);
    Put(t, {u"new.txt"_s}, "source", 3); // a copy to make: one through the link would show
    WriteSettings({MirrorRecord(t, m, true)});
    world.Freeze(m);
    // The same every time, so a tenth of the racing kinds' runs.
    const int rounds = std::max(1, SwapRuns() / 10);
    int replaced = 0;
    for (int round = 1; round <= rounds; ++round) {
        const QString where = u"round %1"_s.arg(round);
        const qsizetype faultsBefore = faults.count();
        world.Reset();
        const ChildResult first = RunChild({u"backup"_s});
        if (!first.ended || first.errors != 0)
            faults.add(where,
                       u"the run with the folder in place failed:\n"_s + first.lines.join(u'\n'));
        const int planted = AsCoworker(
            coworker,
            [](const QByteArray& folder, const QByteArray& victim) {
                char moved[4096];
                const size_t n = size_t(folder.size());
                if (n + sizeof ".moved" > sizeof moved) return ENAMETOOLONG;
                std::memcpy(moved, folder.constData(), n);
                std::memcpy(moved + n, ".moved", sizeof ".moved");
                if (::rename(folder.constData(), moved) != 0) return errno;
                return ::symlink(victim.constData(), folder.constData()) == 0 ? 0 : errno;
            },
            QFile::encodeName(m.chopped(1)), QFile::encodeName(world.victim.chopped(1)));
        if (planted != 0) {
            faults.add(where, u"the co-worker could not put the link there: %1"_s.arg(planted));
            continue;
        }
        ++replaced;
        const ChildResult run = RunChild({u"backup"_s});
        if (!run.ended)
            faults.add(where, u"the job did not end: "_s + QString::fromUtf8(run.stderrText));
        erroredRuns += run.errors > 0 ? 1 : 0;
        if (run.ended && run.errors < 1)
            faults.add(where, u"the run through the link was not refused (%1 files copied)"_s.arg(
                                  run.copied));
        world.Check(faults, where, touched);
        Counted(faultsBefore);
        // The user puts the mirror back as it was: the folder the program knows, not a new
        // one in its place, which it would rightly refuse as well.
        QFile::remove(m.chopped(1));
        QDir().rename(m.chopped(1) + u".moved"_s, m.chopped(1));
    }
    Report("MirrorRootLink", replaced);
}

} // namespace
} // namespace velv::test
