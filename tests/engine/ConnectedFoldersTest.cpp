// A folder a backup uses is only worked against while it is where it was: a share or drive
// that is no longer mounted leaves its empty mount folder on the disk beneath, which a
// mirror would take for a target without files, and into which the copies would go. And a
// target emptied by mistake is a question, not an instruction to empty the copy.

#include "EngineTrees.h"
#include "JobRun.h"
#include "TreeTools.h"
#include "common/TestSupport.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/StandardFolders.h"
#include "settings/FolderPlaces.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

const QString kNotConnected = u"\r\n記録媒体が接続されていないか、ﾄﾞﾗｲﾌﾞの準備ができていません。"_s;

// A backup with a revision copy into `revisions` and a deleting mirror into `mirror`.
TDataRec BothRecord(const QString& target, const QString& mirror, const QString& revisions)
{
    TDataRec rec = MirrorRecord(target, mirror, true);
    rec.RevisionCopyF = true;
    rec.RevisionPath = revisions;
    rec.SubFoldercopyF = true;
    return rec;
}

// Says that `folder` was last used on another file system than the one it is on now, as the
// record of a share mounted there would after the share went away.
void RememberElsewhere(const QString& folder)
{
    ASSERT_TRUE(RememberFolderPlaces({folder}));
    IniFile ini(FolderPlacesPath());
    ASSERT_TRUE(ini.load());
    for (int n = 1; ini.hasKey(u"Folder"_s + QString::number(n), u"Path"_s); ++n) {
        const QString section = u"Folder"_s + QString::number(n);
        if (ini.readString(section, u"Path"_s, {}) == folder)
            ini.writeString(section, u"Source"_s, u"nas:/cad"_s);
    }
    ASSERT_TRUE(ini.save());
    ASSERT_EQ(CheckFolderPlace(folder), PlaceCheck::Moved);
}

// The rows of each table below are named by their `name`, in test names and in failures.
template <class Case>
requires requires(const Case& c)
{
    c.name;
}
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const auto CaseName = [](const auto& info) { return std::string(info.param.name); };

struct MovedCase
{
    const char* name;
    int moved; // 0 the target, 1 the mirror, 2 the revision folder
};

// The places are kept in the settings folder, which the program resolves at start.
class WithSettingsFolder
{
protected:
    WithSettingsFolder() : mSaved(SettingsDir) { SettingsDir = MakeTempDir(u"settings"_s); }
    ~WithSettingsFolder() { SettingsDir = mSaved; }

private:
    QString mSaved;
};

class MovedFolder : public ::testing::TestWithParam<MovedCase>, private WithSettingsFolder
{
};

// After one good run every folder is remembered; once one of them lies on another file
// system, nothing is copied into it or deleted against it and the backup is not done.
TEST_P(MovedFolder, IsNotConnectedAndNothingIsCopiedOrDeleted)
{
    const QString t = MakeTempDir(u"t"_s), m = MakeTempDir(u"m"_s), r = MakeTempDir(u"r"_s);
    WriteFile(t + u"a.txt", "a", DaysAgo(2));
    WriteFile(t + u"b.txt", "b", DaysAgo(2));
    SetRecords({BothRecord(t, m, r)});
    ASSERT_EQ(RunJob({}).errors, 0);
    const QString done = GetDataRec(0).LastBackUp;
    ASSERT_FALSE(done.isEmpty());
    for (const QString& f : {t, m, r})
        EXPECT_EQ(CheckFolderPlace(f), PlaceCheck::Same) << f.toStdString();
    DataRecList.update(0, [](TDataRec& r) { r.LastBackUp.clear(); });

    const QString moved = QStringList{t, m, r}.at(GetParam().moved);
    RememberElsewhere(moved);
    QFile::remove(t + u"b.txt");
    WriteFile(t + u"a.txt", "a2", DaysAgo(1));
    const JobOutcome out = RunJob({});

    EXPECT_TRUE(out.logged.contains(u"Error:" + moved + kNotConnected)) << out.dump().toStdString();
    if (moved == r) {
        EXPECT_EQ(EntryNames(r).size(), 1) << "no revision folder is added";
        EXPECT_EQ(ReadFile(m + u"a.txt"), "a2") << "the mirror, still connected, goes on";
    } else {
        EXPECT_EQ(out.deletedFiles, 0);
        EXPECT_TRUE(QFileInfo::exists(m + u"b.txt"));
        EXPECT_EQ(ReadFile(m + u"a.txt"), "a");
    }
    EXPECT_TRUE(GetDataRec(0).LastBackUp.isEmpty()) << "the backup must not be marked done";
    EXPECT_EQ(CheckFolderPlace(moved), PlaceCheck::Moved) << "the old place is kept";

    ASSERT_TRUE(ForgetFolderPlaces({moved})); // the user moved it on purpose
    const JobOutcome again = RunJob({});
    EXPECT_EQ(again.errors, 0) << again.dump().toStdString();
    EXPECT_EQ(CheckFolderPlace(moved), PlaceCheck::Same);
}

INSTANTIATE_TEST_SUITE_P(Folders, MovedFolder,
                         ::testing::Values(MovedCase{"target", 0}, MovedCase{"mirror", 1},
                                           MovedCase{"revisions", 2}),
                         CaseName);

// ---- the roots are the folders the user chose -------------------------------------------
// A destination others can write to: between two runs a co-worker replaces a root with a
// link to a folder of the user's, or with another folder on the same drive. The root is
// then not connected, as a drive that is not there: nothing is written into or deleted from
// whatever stands there now.

// Every name, size, time, mode and byte below `root`.
QString Fingerprint(const QString& root)
{
    const QList<TreeEntry> tree = ListTree(root);
    QCryptographicHash bytes(QCryptographicHash::Sha1);
    for (const TreeEntry& e : tree)
        if (!e.name.endsWith(u'/')) bytes.addData(ReadFile(root + e.name));
    return DescribeTree(tree) + QString::fromLatin1(bytes.result().toHex());
}

// Folders of the running test alone, below one made afresh for it: the links a test plants
// go with that folder, never through a shared name made afresh later, which would empty the
// folder the link leads to.
class OwnFolders
{
public:
    OwnFolders()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        mBase = MakeTempDir(u"roots/"_s + QString::fromUtf8(test->test_suite_name()) + u'.' +
                            QString::fromUtf8(test->name()));
    }
    QString operator()(const QString& name) const
    {
        QDir().mkpath(mBase + name);
        return mBase + name + u'/';
    }

private:
    QString mBase;
};

// The user's own folder that a planted link points at.
QString VictimFolder(const OwnFolders& folder)
{
    const QString victim = folder(u"victim"_s);
    WriteFile(victim + u"a.txt", "the user's own a", DaysAgo(5));
    WriteFile(victim + u"keep.txt", "the user's own", DaysAgo(5));
    WriteFile(victim + u"own/private.txt", "private", DaysAgo(5));
    return victim;
}

// Moves `folder` aside and puts a link to `to` at its path; the folder aside is answered.
QString ReplaceByLink(const QString& folder, const QString& to)
{
    const QString path = WithoutTrailingSlash(folder);
    EXPECT_TRUE(QDir().rename(path, path + u".aside"));
    EXPECT_TRUE(QFile::link(WithoutTrailingSlash(to), path));
    return path + u".aside/";
}

QString ReplaceByNewFolder(const QString& folder)
{
    const QString path = WithoutTrailingSlash(folder);
    EXPECT_TRUE(QDir().rename(path, path + u".aside"));
    EXPECT_TRUE(QDir().mkdir(path));
    WriteFile(folder + u"new.txt", "someone else's", DaysAgo(3));
    return path + u".aside/";
}

bool InodesKeptAt(const QString& folder)
{
    return KeepsInodeNumbers(MountPlaceOf(folder).type);
}

struct ReplacedCase
{
    const char* name;
    bool target; // else the mirror
    bool link;   // else another folder made in its place
};

class ReplacedRoot : public ::testing::TestWithParam<ReplacedCase>, private WithSettingsFolder
{
};

TEST_P(ReplacedRoot, IsNotConnectedAndNothingIsTouched)
{
    const ReplacedCase& c = GetParam();
    const OwnFolders folder;
    const QString t = folder(u"t"_s), m = folder(u"m"_s);
    if (!c.link && !InodesKeptAt(t)) GTEST_SKIP() << "the file system numbers folders anew";
    WriteFile(t + u"a.txt", "a", DaysAgo(2));
    WriteFile(t + u"sub/b.txt", "b", DaysAgo(2));
    SetRecords({MirrorRecord(t, m, true)});
    ASSERT_EQ(RunJob({}).errors, 0);
    DataRecList.update(0, [](TDataRec& r) { r.LastBackUp.clear(); });
    WriteFile(t + u"a.txt", "a2", DaysAgo(1));

    const QString replaced = c.target ? t : m;
    const QString victim = VictimFolder(folder);
    const QString aside = c.link ? ReplaceByLink(replaced, victim) : ReplaceByNewFolder(replaced);
    const QString other = c.target ? m : t;
    const QString now = c.link ? victim : replaced;
    const QString before = Fingerprint(now) + Fingerprint(aside) + Fingerprint(other);

    const JobOutcome out = RunJob({});

    EXPECT_TRUE(out.logged.contains(u"Error:" + replaced + kNotConnected))
        << out.dump().toStdString();
    EXPECT_EQ(Fingerprint(now) + Fingerprint(aside) + Fingerprint(other), before);
    EXPECT_EQ(out.copied + out.deletedFiles, 0);
    EXPECT_EQ(out.outcomes, QList<RunOutcome>{RunOutcome::Failed});
    EXPECT_TRUE(GetDataRec(0).LastBackUp.isEmpty()) << "the backup must not be marked done";
    EXPECT_EQ(CheckFolderPlace(replaced), PlaceCheck::Moved) << "the chosen folder is kept";

    ASSERT_TRUE(ForgetFolderPlaces({replaced})); // the user says it is theirs
    EXPECT_EQ(RunJob({}).errors, 0);
    EXPECT_EQ(CheckFolderPlace(replaced), PlaceCheck::Same);
}

INSTANTIATE_TEST_SUITE_P(Roots, ReplacedRoot,
                         ::testing::Values(ReplacedCase{"mirror_now_a_link", false, true},
                                           ReplacedCase{"target_now_a_link", true, true},
                                           ReplacedCase{"mirror_made_anew", false, false},
                                           ReplacedCase{"target_made_anew", true, false}),
                         CaseName);

// Leaves the places file as a version that knew only the mounts wrote it.
void ForgetWhichFolders()
{
    IniFile ini(FolderPlacesPath());
    ASSERT_TRUE(ini.load());
    for (int n = 1; ini.hasKey(u"Folder"_s + QString::number(n), u"Path"_s); ++n) {
        const QString section = u"Folder"_s + QString::number(n);
        QStringList kept;
        for (const QString& key : {u"Path"_s, u"MountPoint"_s, u"Source"_s, u"Type"_s})
            kept << ini.readString(section, key, {});
        ini.eraseSection(section);
        for (const QString& key : {u"Path"_s, u"MountPoint"_s, u"Source"_s, u"Type"_s})
            ini.writeString(section, key, kept.takeFirst());
    }
    ASSERT_TRUE(ini.save());
}

class LinkedRoot : public ::testing::TestWithParam<bool>, private WithSettingsFolder
{
};

class RootTwins : public ::testing::Test, private WithSettingsFolder
{
};

// A mirror path the user made a link on purpose ("~/USB" leading to the mounted disk) keeps
// working, also with a places file from before the folders were told apart, for as long as
// it leads to the same folder; pointed at another folder it is not connected.
TEST_P(LinkedRoot, KeepsWorkingWhileItLeadsToTheSameFolder)
{
    const bool oldPlacesFile = GetParam();
    const OwnFolders folder;
    const QString t = folder(u"t"_s), disk = folder(u"disk"_s);
    const QString m = folder(u"usb"_s);
    ASSERT_TRUE(QDir(m).removeRecursively());
    ASSERT_TRUE(QFile::link(WithoutTrailingSlash(disk), WithoutTrailingSlash(m)));
    WriteFile(t + u"a.txt", "a", DaysAgo(2));
    SetRecords({MirrorRecord(t, m, true)});
    ASSERT_EQ(RunJob({}).errors, 0);
    if (oldPlacesFile) ForgetWhichFolders();
    ASSERT_EQ(RememberedFolderOf(m).identity.has_value(), !oldPlacesFile);

    WriteFile(t + u"a.txt", "a2", DaysAgo(1));
    const JobOutcome again = RunJob({});
    EXPECT_EQ(again.errors, 0) << again.dump().toStdString();
    EXPECT_EQ(ReadFile(disk + u"a.txt"), "a2");
    ASSERT_TRUE(RememberedFolderOf(m).identity.has_value()) << "learnt at its good run";
    EXPECT_TRUE(RememberedFolderOf(m).identity->throughLink);

    if (!InodesKeptAt(disk)) GTEST_SKIP() << "the file system numbers folders anew";
    const QString victim = VictimFolder(folder);
    ASSERT_TRUE(QFile::remove(WithoutTrailingSlash(m)));
    ASSERT_TRUE(QFile::link(WithoutTrailingSlash(victim), WithoutTrailingSlash(m)));
    const QString before = Fingerprint(victim);
    const JobOutcome elsewhere = RunJob({});
    EXPECT_TRUE(elsewhere.logged.contains(u"Error:" + m + kNotConnected))
        << elsewhere.dump().toStdString();
    EXPECT_EQ(Fingerprint(victim), before);
}

INSTANTIATE_TEST_SUITE_P(Roots, LinkedRoot, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "old_places_file" : "places_file");
});

// Two backups whose mirrors differ in case only: two folders here, each with its own place.
// Neither is taken for the other.
TEST_F(RootTwins, DifferingInCaseOnlyAreNotTakenForEachOther)
{
    const QString parent = MakeTempDir(u"twins"_s);
    const QString t1 = MakeTempDir(u"t1"_s), t2 = MakeTempDir(u"t2"_s);
    WriteFile(t1 + u"a.txt", "a", DaysAgo(2));
    WriteFile(t2 + u"b.txt", "b", DaysAgo(2));
    TDataRec upper = MirrorRecord(t1, parent + u"Copy/", true);
    TDataRec lower = MirrorRecord(t2, parent + u"copy/", true);
    lower.BackUpName = u"C"_s;
    SetRecords({upper, lower});
    for (int run = 0; run < 2; ++run) {
        const JobOutcome out = RunJob({.all = true});
        EXPECT_EQ(out.errors, 0) << "run " << run << "\n" << out.dump().toStdString();
    }
}

struct MadeCase
{
    const char* name;
    int root; // 0 the mirror, 1 the revision folder, 2 the second sync folder
};

class RootMadeAgain : public ::testing::TestWithParam<MadeCase>, private WithSettingsFolder
{
};

// The user moved a folder of a backup away; the next run makes it again and is stopped (or
// killed) before it ends. The folder it made is the user's, not another put there: the run
// after that uses it.
TEST_P(RootMadeAgain, ByAnUnfinishedRunIsStillTheFolderChosen)
{
    const OwnFolders folder;
    const QString t = folder(u"t"_s), made = folder(u"made"_s);
    WriteFile(t + u"a.txt", "a", DaysAgo(2));
    TDataRec rec = GetParam().root == 2 ? SyncRecord(t, made) : MirrorRecord(t, made, true);
    if (GetParam().root == 1) {
        rec = MirrorRecord(t, folder(u"m"_s), true);
        rec.RevisionCopyF = true;
        rec.RevisionPath = made;
    }
    SetRecords({rec});
    ASSERT_EQ(RunJob({}).errors, 0);
    // Kept aside, so the folder made again cannot get its number.
    ASSERT_TRUE(QDir().rename(WithoutTrailingSlash(made), WithoutTrailingSlash(made) + u".old"));
    WriteFile(t + u"a.txt", "a2", DaysAgo(1));

    const JobOutcome stopped = RunJob({.onLine = [&](const QString&) {
        if (QFileInfo::exists(made)) RequestStop();
    }});
    ASSERT_TRUE(QFileInfo::exists(made)) << stopped.dump().toStdString();
    ASSERT_EQ(stopped.outcomes, QList<RunOutcome>{RunOutcome::Stopped})
        << stopped.dump().toStdString();

    const JobOutcome next = RunJob({});
    EXPECT_EQ(next.errors, 0) << next.dump().toStdString();
    EXPECT_EQ(CheckFolderPlace(made), PlaceCheck::Same);
}

INSTANTIATE_TEST_SUITE_P(Roots, RootMadeAgain,
                         ::testing::Values(MadeCase{"mirror", 0}, MadeCase{"revisions", 1},
                                           MadeCase{"sync", 2}),
                         CaseName);

struct SwapCase
{
    const char* name;
    const char16_t* at; // the swap comes with the first line holding this
    bool refused;       // by the run during which it comes
};

class RootReplacedDuringRun : public ::testing::TestWithParam<SwapCase>, private WithSettingsFolder
{
};

// The swap made while a run is under way. Between the check and the opening of the mirror,
// it is not the folder checked; after the run's last look at the mirror, the run's copies
// went into the folder it had opened, and what it learns is not the link. Either way the
// next run finds a root that is not the one chosen.
TEST_P(RootReplacedDuringRun, ReachesNothingAndIsNotLearnt)
{
    const SwapCase& c = GetParam();
    const OwnFolders folder;
    const QString t = folder(u"t"_s), m = folder(u"m"_s);
    WriteFile(t + u"a.txt", "a", DaysAgo(2));
    SetRecords({MirrorRecord(t, m, true)});
    ASSERT_EQ(RunJob({}).errors, 0);
    WriteFile(t + u"a.txt", "a2", DaysAgo(1));
    const QString victim = VictimFolder(folder);
    const QString before = Fingerprint(victim);

    QString aside;
    const JobOutcome swapped = RunJob({.onLine = [&](const QString& line) {
        if (aside.isEmpty() && line.contains(QStringView(c.at))) aside = ReplaceByLink(m, victim);
    }});
    ASSERT_FALSE(aside.isEmpty()) << swapped.dump().toStdString();
    EXPECT_EQ(swapped.logged.contains(u"Error:" + m + kNotConnected), c.refused)
        << swapped.dump().toStdString();
    EXPECT_EQ(ReadFile(aside + u"a.txt"), c.refused ? "a" : "a2");
    EXPECT_EQ(Fingerprint(victim), before);
    EXPECT_FALSE(RememberedFolderOf(m).identity.value_or(FolderIdentity{}).throughLink);

    const JobOutcome next = RunJob({});
    EXPECT_TRUE(next.logged.contains(u"Error:" + m + kNotConnected)) << next.dump().toStdString();
    EXPECT_EQ(Fingerprint(victim), before);
}

INSTANTIATE_TEST_SUITE_P(Roots, RootReplacedDuringRun,
                         ::testing::Values(SwapCase{"before_the_mirror_is_opened",
                                                    u"のﾐﾗｰﾘﾝｸﾞ削除をしています", true},
                                           SwapCase{"after_the_last_look", u"ｺﾋﾟｰ] ", false}),
                         CaseName);

struct DeletionCase
{
    const char* name;
    int files;   // in the target and, after the first run, in the mirror
    int removed; // from the target before the second run
    bool asked;  // the deletion pass asks first
};

class EmptyingDeletion : public ::testing::TestWithParam<DeletionCase>
{
};

// Files spread over two folders, so a question counts the whole destination.
void FillTarget(const QString& t, int files)
{
    for (int k = 0; k < files; ++k)
        WriteFile(t + (k % 2 ? u"sub/"_s : QString()) + u"f" + QString::number(k) + u".txt", "x",
                  DaysAgo(3));
}

void RemoveFromTarget(const QString& t, int removed)
{
    for (int k = 0; k < removed; ++k)
        QFile::remove(t + (k % 2 ? u"sub/"_s : QString()) + u"f" + QString::number(k) + u".txt");
}

TEST_P(EmptyingDeletion, AsksBeforeEmptyingOrHalvingTheCopy)
{
    const DeletionCase& c = GetParam();
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        const QString t = MakeTempDir(u"t"_s), m = MakeTempDir(u"m"_s);
        FillTarget(t, c.files);
        TDataRec rec = MirrorRecord(t, m, true);
        rec.SubFoldercopyF = true;
        SetRecords({rec});
        ASSERT_EQ(RunJob({}).copied, c.files);
        RemoveFromTarget(t, c.removed);
        DataRecList.update(0, [](TDataRec& r) { r.LastBackUp.clear(); });

        const JobOutcome out = RunJob({.answers = {answer}});

        const bool deleted = !c.asked || answer == Answer::Yes;
        EXPECT_EQ(out.questions.size(), c.asked ? 1 : 0) << out.dump().toStdString();
        EXPECT_EQ(out.deletedFiles, deleted ? c.removed : 0);
        EXPECT_EQ(out.errors, deleted ? 0 : 1);
        EXPECT_EQ(GetDataRec(0).LastBackUp.isEmpty(), !deleted);
        if (c.asked) {
            EXPECT_TRUE(out.questions.value(0).contains(u"ｺﾋﾟｰ先の" + QString::number(c.removed) +
                                                        u"個のﾌｧｲﾙ(全" + QString::number(c.files) +
                                                        u"個)を削除しますか？"))
                << out.questions.value(0).toStdString();
        }
        if (!deleted) {
            EXPECT_EQ(out.countContaining(u"個のﾌｧｲﾙの削除を中止しました。"_s), 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, EmptyingDeletion,
                         ::testing::Values(DeletionCase{"emptied_target", 6, 6, true},
                                           DeletionCase{"more_than_half_of_many", 150, 120, true},
                                           DeletionCase{"more_than_half_of_few", 60, 50, false},
                                           DeletionCase{"less_than_half", 300, 120, false}),
                         CaseName);

// Real mounts: a tmpfs stands for the share. Root only.
class Mounted : public ::testing::Test, private WithSettingsFolder
{
protected:
    void SetUp() override
    {
        mShare = MakeTempDir(u"share"_s);
        if (!MountTmpfs(mShare, u"size=8m"_s)) GTEST_SKIP() << "needs root to mount a tmpfs";
        mMounted = true;
    }
    void TearDown() override
    {
        if (mMounted) Unmount(mShare);
    }
    // Ends the mount as a share that went away does: the path now names the folder beneath.
    void Drop()
    {
        QProcess::execute(u"umount"_s, {u"-l"_s, mShare});
        mMounted = false;
    }
    void Remount()
    {
        ASSERT_TRUE(MountTmpfs(mShare, u"size=8m"_s));
        mMounted = true;
    }
    QString mShare;
    bool mMounted = false;
};

// The share was the target: once it is gone, its empty mount folder deletes nothing.
TEST_F(Mounted, TargetGoneDeletesNothingFromTheMirror)
{
    const QString m = MakeTempDir(u"m"_s);
    WriteFile(mShare + u"a.txt", "a", DaysAgo(2));
    SetRecords({MirrorRecord(mShare, m, true)});
    ASSERT_EQ(RunJob({}).copied, 1);
    Drop();

    const JobOutcome out = RunJob({.answers = {Answer::Yes}});

    EXPECT_TRUE(out.logged.contains(u"Error:" + mShare + kNotConnected))
        << out.dump().toStdString();
    EXPECT_TRUE(out.questions.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(m + u"a.txt"));
    EXPECT_EQ(out.deletedFiles, 0);
}

// The share holds the mirror and the revisions and goes away in the middle of the walk:
// nothing lands in the bare mount folder, and the records of the folders not yet copied
// stay as they were, so the next run after the share is back makes their revisions.
TEST_F(Mounted, ShareGoneDuringTheWalkGetsNothingAndIsCaughtUpLater)
{
    const QString t = MakeTempDir(u"t"_s);
    for (const QString& f : {u"a/x.txt"_s, u"b/y.txt"_s, u"z.txt"_s})
        WriteFile(t + f, "v1", DaysAgo(2));
    SetRecords({BothRecord(t, mShare + u"mirror/", mShare + u"revs/")});
    ASSERT_EQ(RunJob({}).errors, 0);
    for (const QString& f : {u"a/x.txt"_s, u"b/y.txt"_s, u"z.txt"_s})
        WriteFile(t + f, "v2", DaysAgo(1));

    int revisionFolders = 0;
    const JobOutcome out = RunJob({.onLine = [&](const QString& line) {
        if (line.endsWith(u" のﾘﾋﾞｼﾞｮﾝｺﾋﾟｰを実行しています... ") && ++revisionFolders == 2) Drop();
    }});

    EXPECT_TRUE(out.logged.contains(u"Error:" + mShare + u"revs/" + kNotConnected))
        << out.dump().toStdString();
    EXPECT_TRUE(EntryNames(mShare).isEmpty())
        << "the bare mount folder got " << EntryNames(mShare).join(u' ').toStdString();
    EXPECT_GE(out.errors, 1);

    Remount();
    const JobOutcome later = RunJob({});
    EXPECT_EQ(later.errors, 0) << later.dump().toStdString();
    int revisions = 0;
    for (const QString& sub : {u""_s, u"a/"_s, u"b/"_s})
        revisions += EntryNames(mShare + u"revs/" + sub).filter(u"BackUp "_s).size();
    EXPECT_EQ(revisions, 2) << "the two folders missed while the share was gone";
}

} // namespace
} // namespace velv::test
