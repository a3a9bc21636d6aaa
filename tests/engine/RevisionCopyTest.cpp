// The revision walk on real trees: what counts as changed, the revision folders it makes,
// the record of file times it keeps, and what it leaves alone after a failure or a stop.

#include "EngineTrees.h"
#include "RecordingHost.h"
#include "common/TestSupport.h"
#include "engine/BackUpData.h"
#include "platform/DateTimeNumber.h"
#include "platform/FileSystem.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

class RevisionWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = MakeTempDir(QStringLiteral("walk"));
        target = root + u"target/";
        revs = root + u"revs/";
        QDir().mkpath(target);
        rec = RevisionRecord(target, revs);
    }

    // One revision walk over the target tree, as the run sequence starts it.
    void Walk(bool mir = false, std::function<void(TBackUpJobThread&)> during = {})
    {
        PutRecords({rec});
        TBackUpJobThread job(TbackUpState::stManualRevCopy, false, false, {}, {}, host,
                             JobConfigWithRecords());
        if (during)
            host.onLine = [&](const TStatusLine& line) {
                if (line.Kind == LineKind::New) mLast = line.Text;
                during(job);
            };
        job.ScanTargetFolder(0, target, rec.RejectPath, rec.AllRejectPath, true, mir,
                             rec.FoldertaisyoF ? 1 : 0);
        diskErr1 = job.DiskErr1;
        errors = job.counters().ErrorCount;
        copied = job.counters().CopiedCount;
        shared = job.counters().SharedRevisionCount;
        log = job.JobLogList();
        host.onLine = nullptr;
    }
    const QString& lastLine() const { return mLast; }

    void File(const QString& rel, const QDateTime& time, const QByteArray& content = "x")
    {
        WriteFile(target + rel, content, time);
    }
    QString Revision(const QString& relFolder, int n = 0) const
    {
        return revs + relFolder + TodaysRevisionName() + (n ? u'_' + QString::number(n) : u""_s);
    }
    QStringList Record(const QString& relFolder) const
    {
        QStringList lines;
        ReadTextLines(target + relFolder + u"BackUpData.dat", lines);
        return lines;
    }

    QString root, target, revs;
    TDataRec rec;
    RecordingHost host;
    int diskErr1 = 0, errors = 0, copied = 0, shared = 0;
    QStringList log;

private:
    QString mLast;
};

TEST_F(RevisionWalk, SameDayRunsMakeNumberedRevisionFoldersOnlyForChangedFolders)
{
    const QDateTime t0 = BaseTime();
    File(u"a.txt"_s, t0);
    File(u"b.dwg"_s, t0);
    File(u"sub/c.txt"_s, t0);

    Walk();
    EXPECT_EQ(EntryNames(revs), QStringList({TodaysRevisionName(), u"sub"_s}));
    EXPECT_EQ(EntryNames(Revision({})), QStringList({u"a.txt"_s, u"b.dwg"_s}));
    EXPECT_EQ(EntryNames(Revision(u"sub/"_s)), QStringList({u"c.txt"_s}));
    EXPECT_EQ(QFileInfo(Revision({}) + u"/a.txt").lastModified(), t0);
    EXPECT_EQ(copied, 3);
    EXPECT_TRUE(host.Has(target + u" のﾘﾋﾞｼﾞｮﾝｺﾋﾟｰを実行しています... "));
    EXPECT_TRUE(log.contains(target + u" のﾘﾋﾞｼﾞｮﾝｺﾋﾟｰを実行しています... "));
    const QStringList firstRecord = Record({});
    ASSERT_EQ(firstRecord.size(), 4);
    const QByteArray bytes = ReadFile(target + u"BackUpData.dat");
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.count("\r\n"), 4);

    host = {};
    Walk();
    EXPECT_EQ(EntryNames(revs), QStringList({TodaysRevisionName(), u"sub"_s}));
    EXPECT_TRUE(host.Has(u"   " + target + u" にﾘﾋﾞｼﾞｮﾝｺﾋﾟｰするﾌｧｲﾙはありませんでした。"));
    EXPECT_TRUE(host.Has(u"   " + target + u"sub/ にﾘﾋﾞｼﾞｮﾝｺﾋﾟｰするﾌｧｲﾙはありませんでした。"));
    EXPECT_EQ(Record({}), firstRecord);

    File(u"a.txt"_s, t0.addSecs(60), "changed");
    host = {};
    Walk();
    EXPECT_TRUE(QFileInfo(Revision({}, 1)).isDir());
    EXPECT_EQ(EntryNames(Revision({}, 1)), QStringList({u"a.txt"_s, u"b.dwg"_s}));
    EXPECT_EQ(ReadFile(Revision({}, 1) + u"/a.txt"), "changed");
    EXPECT_EQ(EntryNames(revs + u"sub"), QStringList({TodaysRevisionName()}));
    EXPECT_EQ(errors, 0);
}

TEST_F(RevisionWalk, RecordHoldsNamesAndTimesInEnumerationOrder)
{
    const QDateTime t0 = BaseTime().addMSecs(123);
    File(u"only.txt"_s, t0);
    Walk();
    const QStringList record = Record({});
    ASSERT_EQ(record.size(), 2);
    EXPECT_EQ(record[0], u"only.txt");
    double number = 0;
    ASSERT_TRUE(ParseDateTimeNumber(record[1], number));
    EXPECT_EQ(FromDateTimeNumber(number), t0);
    EXPECT_LE(record[1].size(), 16); // 15 significant digits and the separator
}

// What the walk decides for one file, from the record a previous run left.
struct RecordCase
{
    const char* name;
    QString recordName; // the name line of the record; empty: no record at all
    QString timeLine;   // from the file's time t0: see TimeLine
    bool changed;
    int errors;
};

QString PackedLine(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    const quint32 date = quint32((d.year() - 1980) << 9 | d.month() << 5 | d.day());
    const quint32 time = quint32(c.hour() << 11 | c.minute() << 5 | c.second() / 2);
    return QString::number(date << 16 | time);
}

QString TimeLine(const QString& kind, const QDateTime& t0)
{
    const auto number = [](const QDateTime& t) {
        return FormatDateTimeNumber(ToDateTimeNumber(t));
    };
    if (kind == u"same") return number(t0);
    if (kind == u"earlier") return number(t0.addSecs(-3600));
    if (kind == u"later") return number(t0.addSecs(3600)); // the file's time went back
    if (kind == u"packed same") return PackedLine(t0);
    if (kind == u"packed earlier") return PackedLine(t0.addSecs(-3600));
    if (kind == u"comma") return number(t0).replace(u'.', u',');
    return kind;
}

void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordCases : public RevisionWalk, public ::testing::WithParamInterface<RecordCase>
{
};

TEST_P(RecordCases, DecideWhetherTheFileChanged)
{
    const RecordCase& c = GetParam();
    const QDateTime t0 = BaseTime(); // whole seconds, as packed times are
    File(u"Plan.dwg"_s, t0);
    if (!c.recordName.isEmpty())
        WriteFile(target + u"BackUpData.dat",
                  (c.recordName + u"\r\n" + TimeLine(c.timeLine, t0) + u"\r\n").toUtf8());
    Walk();
    EXPECT_EQ(QFileInfo::exists(Revision({})), c.changed) << c.name;
    EXPECT_EQ(errors, c.errors) << c.name;
    if (c.errors) {
        EXPECT_TRUE(host.Has(u"Error:" + target + u"のﾁｪｯｸ中にｴﾗｰが発生しました。"));
    }
    // Whatever the old record held, the new one is in the float form.
    const QStringList record = Record({});
    ASSERT_EQ(record.size(), 2) << c.name;
    EXPECT_EQ(record[0], u"Plan.dwg");
    EXPECT_EQ(record[1], FormatDateTimeNumber(ToDateTimeNumber(t0))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Revision, RecordCases,
    ::testing::Values(RecordCase{"no record", {}, {}, true, 0},
                      RecordCase{"same time", u"Plan.dwg"_s, u"same"_s, false, 0},
                      RecordCase{"newer file", u"Plan.dwg"_s, u"earlier"_s, true, 0},
                      RecordCase{"time went back", u"Plan.dwg"_s, u"later"_s, false, 0},
                      RecordCase{"name in other case", u"PLAN.DWG"_s, u"same"_s, false, 0},
                      RecordCase{"other name", u"Other.dwg"_s, u"same"_s, true, 0},
                      RecordCase{"comma separator", u"Plan.dwg"_s, u"comma"_s, false, 0},
                      RecordCase{"old packed form", u"Plan.dwg"_s, u"packed same"_s, false, 0},
                      RecordCase{"old packed, newer", u"Plan.dwg"_s, u"packed earlier"_s, true, 0},
                      RecordCase{"malformed time", u"Plan.dwg"_s, u"10:00"_s, false, 1},
                      RecordCase{"bad packed date", u"Plan.dwg"_s, u"4294967295"_s, false, 1}),
    [](const auto& info) {
        QString n = QString::fromUtf8(info.param.name);
        n.replace(u' ', u'_').remove(u',');
        return n.toStdString();
    });

TEST_F(RevisionWalk, FileAtExactMidnightIsNotReadAsPackedTime)
{
    // A whole date-time number is what the writer leaves for a file time of 00:00:00.000.
    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime);
    File(u"a.txt"_s, midnight);
    Walk();
    ASSERT_EQ(Record({}).value(1), u"45356");
    host = {};
    Walk();
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(EntryNames(revs), QStringList({TodaysRevisionName()}));
}

TEST_F(RevisionWalk, WideTildeFoldersAreEnteredOnlyWithTheIncrementalCopyAndNeverRevised)
{
    File(u"y.txt"_s, BaseTime());
    File(u"～work/x.txt"_s, BaseTime());
    const QString checkTilde = u"   更新をﾁｪｯｸ... " + target + u"～work/";

    Walk(false);
    EXPECT_FALSE(host.Has(checkTilde));
    EXPECT_FALSE(QFileInfo::exists(target + u"～work/BackUpData.dat"));

    QDir(revs).removeRecursively();
    QFile::remove(target + u"BackUpData.dat");
    host = {};
    rec.MirrorPath = root + u"mirror/";
    Walk(true);
    EXPECT_TRUE(host.Has(checkTilde));
    EXPECT_TRUE(host.Has(u"   " + target + u"～work/ にﾘﾋﾞｼﾞｮﾝｺﾋﾟｰするﾌｧｲﾙはありませんでした。"));
    EXPECT_EQ(EntryNames(revs), QStringList({TodaysRevisionName()}));
    EXPECT_EQ(Record(u"～work/"_s).value(0), u"x.txt");
    EXPECT_TRUE(QFileInfo::exists(rec.MirrorPath + u"～work/x.txt"));
}

// No file system a test can make shares blocks: the copies pretend to, as a reflink tells.
TEST_F(RevisionWalk, OnlyRevisionCopiesThatShareTheirBlocksAreCountedAsShared)
{
    struct Pretend
    {
        Pretend() { PretendSharedCopiesForTests(true); }
        ~Pretend() { PretendSharedCopiesForTests(false); }
    } pretend;
    File(u"a.dwg"_s, BaseTime());
    File(u"b.dwg"_s, BaseTime());
    File(u"sub/c.dwg"_s, BaseTime());
    rec.MirrorPath = root + u"mirror/";
    Walk(true);
    EXPECT_EQ(copied, 6); // three revision copies and three mirror copies
    EXPECT_EQ(shared, 3);
    EXPECT_EQ(ReadFile(Revision(u"sub/"_s) + u"/c.dwg"), QByteArray("x"));

    // A copy that fails shares nothing: a.dwg vanishes just before its copy.
    File(u"a.dwg"_s, BaseTime().addSecs(60));
    host = {};
    Walk(false, [&](TBackUpJobThread&) {
        if (lastLine() == u"   [ﾘﾋﾞｼﾞｮﾝｺﾋﾟｰ] a.dwg") QFile::remove(target + u"a.dwg");
    });
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(shared, 1);
}

TEST_F(RevisionWalk, ChangedFilesGoToTheFileListRelativeToTheTarget)
{
    File(u"a.txt"_s, BaseTime());
    File(u"sub/deep/b.txt"_s, BaseTime());
    rec.UpdateListF = true;
    Walk();
    host.added.sort();
    EXPECT_EQ(host.added, QStringList({u"0:a.txt"_s, u"0:sub/deep/b.txt"_s}));

    File(u"a.txt"_s, BaseTime().addSecs(5));
    host = {};
    Walk();
    EXPECT_EQ(host.added, QStringList({u"0:a.txt"_s}));

    rec.UpdateListF = false;
    File(u"a.txt"_s, BaseTime().addSecs(10));
    host = {};
    Walk();
    EXPECT_TRUE(host.added.isEmpty());
}

TEST_F(RevisionWalk, SkipsRevisionFoldersRefusedFoldersAndItsOwnDestination)
{
    rec.RevisionPath = target + u"revs/";
    rec.RejectPath = u"old"_s;
    File(u"a.txt"_s, BaseTime());
    File(u"old/b.txt"_s, BaseTime());
    File(u"BackUp 2020_01_01/c.txt"_s, BaseTime());
    QDir().mkpath(target + u"revs");
    Walk();
    EXPECT_TRUE(host.Has(u"   ** 対象から除外 ** " + target + u"old/"));
    EXPECT_TRUE(host.Has(u"   ** 対象から除外 ** " + target + u"revs/"));
    EXPECT_FALSE(host.Has(u"   更新をﾁｪｯｸ... " + target + u"BackUp 2020_01_01/"));
    const TStatusLine* warning = host.Find(u"   ** 対象から除外 ** " + target + u"old/");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->Level, Vis::Warning);
    EXPECT_FALSE(warning->Logged);
    EXPECT_EQ(EntryNames(target + u"revs"), QStringList({TodaysRevisionName()}));
}

TEST_F(RevisionWalk, UnreadableFolderIsReportedAndTheRestGoesOn)
{
    File(u"a.txt"_s, BaseTime());
    File(u"gone/b.txt"_s, BaseTime());
    const QString gone = target + u"gone/";
    // The folder vanishes between its check line and its listing.
    Walk(false, [&](TBackUpJobThread&) {
        if (lastLine() == u"   更新をﾁｪｯｸ... " + gone) QDir(gone).removeRecursively();
    });
    const QString error = u"Error:" + gone + u" にアクセスできません";
    EXPECT_TRUE(host.Has(error));
    EXPECT_TRUE(log.contains(error));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(EntryNames(Revision({})), QStringList({u"a.txt"_s}));
}

// Entries the record cannot hold or the copy cannot take are left out, so the folder's
// record is still written and the next run makes no new revision folder for them.
TEST_F(RevisionWalk, LinksAndNamesWithLineBreaksStayOutOfTheRecord)
{
    File(u"a.txt"_s, BaseTime());
    File(u"b\nc.txt"_s, BaseTime());
    ASSERT_TRUE(QFile::link(target + u"a.txt", target + u"link.txt"));
    Walk();
    EXPECT_EQ(EntryNames(Revision({})), QStringList({u"a.txt"_s}));
    EXPECT_TRUE(host.Has(u"Error:"_s + target + u"b\\nc.txt にアクセスできません"));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(Record({}).value(0), u"a.txt");
    EXPECT_EQ(Record({}).size(), 2);

    Walk();
    EXPECT_FALSE(QFileInfo::exists(Revision({}, 1)));
}

// The sub-folders are walked before their parent is copied; a file deleted meanwhile is no
// failed copy.
TEST_F(RevisionWalk, FileDeletedWhileTheSubFoldersAreWalkedIsNoError)
{
    rec.SubFoldercopyF = true;
    File(u"a.txt"_s, BaseTime());
    File(u"b.txt"_s, BaseTime());
    File(u"sub/c.txt"_s, BaseTime());
    Walk(false, [&](TBackUpJobThread&) {
        if (lastLine() == u"   更新をﾁｪｯｸ... " + target + u"sub/") QFile::remove(target + u"b.txt");
    });
    EXPECT_EQ(errors, 0) << host.View().join(u'\n').toStdString();
    EXPECT_EQ(EntryNames(Revision({})), QStringList({u"a.txt"_s}));
}

TEST_F(RevisionWalk, RevisionFolderOnAnUnmountedMountFolderIsNeitherMadeNorRecorded)
{
    const QString mount = QStringLiteral("/mnt/velv-test-r%1/").arg(getpid());
    if (!QDir().mkpath(mount)) GTEST_SKIP() << "cannot create " << mount.toStdString();
    rec.RevisionPath = mount + u"revs/";
    File(u"a.txt"_s, BaseTime());
    Walk();
    const bool made = QFileInfo::exists(mount + u"revs");
    QDir(mount).removeRecursively();
    EXPECT_FALSE(made);
    EXPECT_EQ(diskErr1, 2);
    EXPECT_TRUE(Record({}).isEmpty()) << "the change must be found again once it is mounted";
    EXPECT_TRUE(log.contains(u"Error:"_s + rec.RevisionPath + u"\r\n" +
                             u"記録媒体が接続されていないか、ﾄﾞﾗｲﾌﾞの準備ができていません。"));
}

// A revision folder whose name is too long to look at ends the search for a free name
// with an error, instead of looking for ever.
TEST_F(RevisionWalk, RevisionFolderNameTooLongIsAnErrorNotAHang)
{
    QString path = revs;
    while (path.size() < 4060)
        path += QString(std::min<qsizetype>(200, 4085 - path.size() - 1), u'r') + u'/';
    rec.RevisionPath = path;
    ASSERT_TRUE(QDir().mkpath(path));
    File(u"a.txt"_s, BaseTime());
    Walk();
    EXPECT_EQ(diskErr1, 1);
    EXPECT_GE(errors, 1);
    EXPECT_TRUE(Record({}).isEmpty());
}

// The next run of the day fills the folder the stop cut off, as after a kill.
TEST_F(RevisionWalk, StopInTheMiddleOfAFolderLeavesItsRecordForTheNextRun)
{
    File(u"a.txt"_s, BaseTime());
    File(u"b.txt"_s, BaseTime());
    File(u"c.txt"_s, BaseTime());
    Walk(false, [&](TBackUpJobThread& job) {
        if (lastLine().startsWith(u"   [ﾘﾋﾞｼﾞｮﾝｺﾋﾟｰ] ")) job.RequestStop();
    });
    EXPECT_EQ(copied, 1);
    EXPECT_FALSE(QFileInfo::exists(target + u"BackUpData.dat"));

    host = {};
    Walk();
    EXPECT_EQ(EntryNames(Revision({})), QStringList({u"a.txt"_s, u"b.txt"_s, u"c.txt"_s}));
    EXPECT_FALSE(QFileInfo::exists(Revision({}, 1)));
    EXPECT_TRUE(QFileInfo::exists(target + u"BackUpData.dat"));
}

TEST_F(RevisionWalk, StopWhileCheckingCopiesNothing)
{
    File(u"a.txt"_s, BaseTime());
    File(u"sub/b.txt"_s, BaseTime());
    Walk(false, [&](TBackUpJobThread& job) {
        if (lastLine().startsWith(u"   更新をﾁｪｯｸ... ")) job.RequestStop();
    });
    EXPECT_FALSE(QFileInfo::exists(revs));
    EXPECT_FALSE(QFileInfo::exists(target + u"BackUpData.dat"));
    EXPECT_FALSE(QFileInfo::exists(target + u"sub/BackUpData.dat"));
}

class FullDestination : public RevisionWalk
{
protected:
    void SetUp() override
    {
        RevisionWalk::SetUp();
        if (!MountTmpfs(revs, u"size=1m"_s))
            GTEST_SKIP() << "a full destination needs a tmpfs mount, which needs root";
        mounted = true;
    }
    void TearDown() override
    {
        if (mounted) Unmount(revs);
    }
    bool mounted = false;
};

TEST_F(FullDestination, StopsTheCopyAndEveryLaterRevisionWithoutTouchingTheRecords)
{
    File(u"sub/big.bin"_s, BaseTime(), QByteArray(2 << 20, 'b'));
    File(u"sub/small.txt"_s, BaseTime());
    File(u"top.txt"_s, BaseTime());
    Walk();
    EXPECT_EQ(diskErr1, 2);
    const QString sub = target + u"sub/";
    EXPECT_TRUE(host.Has(u"   [ﾘﾋﾞｼﾞｮﾝｺﾋﾟｰ] big.bin <NG>"_s));
    const QString full = u"Error:ｺﾋﾟｰ先の容量がいっぱいか、書込できません(004)"_s;
    const QString abort = sub + u" のﾘﾋﾞｼﾞｮﾝｺﾋﾟｰを中止しました。";
    EXPECT_TRUE(host.Has(full));
    EXPECT_TRUE(host.Has(abort));
    EXPECT_TRUE(log.contains(full));
    EXPECT_TRUE(log.contains(abort));
    EXPECT_EQ(host.Find(abort)->Level, Vis::Warning);
    EXPECT_EQ(host.CountContaining(u"[ﾘﾋﾞｼﾞｮﾝｺﾋﾟｰ] big.bin"_s), 1);
    // No revision of the target folder itself, and no record anywhere.
    EXPECT_FALSE(host.Has(target + u" のﾘﾋﾞｼﾞｮﾝｺﾋﾟｰを実行しています... "));
    EXPECT_FALSE(QFileInfo::exists(Revision({})));
    EXPECT_FALSE(QFileInfo::exists(sub + u"BackUpData.dat"));
    EXPECT_FALSE(QFileInfo::exists(target + u"BackUpData.dat"));
    EXPECT_EQ(errors, 1);
}

TEST_F(RevisionWalk, UncreatableRevisionFolderKeepsTheRecord)
{
    WriteFile(root + u"revs", "a file where the revision folder should be");
    File(u"a.txt"_s, BaseTime());
    Walk();
    EXPECT_EQ(diskErr1, 1);
    const QString error = u"Error:" + revs + u" ﾌｫﾙﾀﾞが作成できません(006)";
    EXPECT_TRUE(host.Has(error));
    EXPECT_TRUE(log.contains(error));
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(QFileInfo::exists(target + u"BackUpData.dat"));
}

TEST_F(RevisionWalk, FailedFileCopyKeepsTheRecordUntilALaterCopySucceeds)
{
    File(u"sub/a.txt"_s, BaseTime());
    File(u"c.txt"_s, BaseTime());
    const QString sub = target + u"sub/";
    // The file vanishes between the check and its copy.
    Walk(false, [&](TBackUpJobThread&) {
        if (lastLine() == u"   [ﾘﾋﾞｼﾞｮﾝｺﾋﾟｰ] a.txt") QFile::remove(sub + u"a.txt");
    });
    EXPECT_TRUE(host.Has(u"   [ﾘﾋﾞｼﾞｮﾝｺﾋﾟｰ] a.txt <NG>"_s));
    const QString error = u"Error:" + sub + u"a.txt のﾘﾋﾞｼﾞｮﾝｺﾋﾟｰができません(005)";
    EXPECT_TRUE(host.Has(error));
    EXPECT_TRUE(log.contains(error));
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(QFileInfo::exists(sub + u"BackUpData.dat"));
    // The target folder's own copy came later and succeeded.
    EXPECT_EQ(diskErr1, 0);
    EXPECT_TRUE(QFileInfo::exists(target + u"BackUpData.dat"));
}

// The revision path the user chose may be a link; a link below it never is entered: the
// copy of "sub" must not land in the folder such a link points at.
TEST_F(RevisionWalk, LinkBelowTheRevisionPathIsReportedNotEntered)
{
    rec.SubFoldercopyF = true;
    const QString outside = root + u"outside/", real = root + u"real/";
    QDir().mkpath(outside);
    QDir().mkpath(real);
    ASSERT_TRUE(QFile::link(root + u"real", root + u"revs"));
    ASSERT_TRUE(QFile::link(root + u"outside", real + u"sub"));
    File(u"a.txt"_s, BaseTime());
    File(u"sub/b.txt"_s, BaseTime());
    Walk();
    EXPECT_EQ(EntryNames(outside), QStringList());
    const QString error =
        u"Error:" + revs + u"sub/" + TodaysRevisionName() + u" ﾌｫﾙﾀﾞが作成できません(006)";
    EXPECT_TRUE(log.contains(error)) << host.View().join(u'\n').toStdString();
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(QFileInfo::exists(target + u"sub/BackUpData.dat"));
    // The chosen folder itself is followed: the target's own revision is made in it.
    EXPECT_EQ(EntryNames(real + TodaysRevisionName()), QStringList({u"a.txt"_s}));
}

// Names that differ only in case are two files here: each has its own entry, so a second
// run without changes finds nothing; a new twin of a recorded file is a new file.
TEST_F(RevisionWalk, CaseTwinsKeepEntriesOfTheirOwn)
{
    // The older twin first: looked up together, the newer one would look changed each run.
    File(u"Report.txt"_s, BaseTime().addSecs(-60), "upper");
    File(u"report.txt"_s, BaseTime(), "lower");
    Walk();
    EXPECT_EQ(EntryNames(Revision({})), QStringList({u"Report.txt"_s, u"report.txt"_s}));
    Walk();
    EXPECT_FALSE(QFileInfo::exists(Revision({}, 1)));
    EXPECT_TRUE(host.Has(u"   " + target + u" にﾘﾋﾞｼﾞｮﾝｺﾋﾟｰするﾌｧｲﾙはありませんでした。"));

    // Only "Plan.dwg" is recorded; its twin, older than that entry, is still new.
    QDir(revs).removeRecursively();
    QFile::remove(target + u"Report.txt");
    QFile::remove(target + u"report.txt");
    File(u"Plan.dwg"_s, BaseTime());
    Walk();
    File(u"plan.dwg"_s, BaseTime().addSecs(-60));
    Walk();
    EXPECT_TRUE(QFileInfo::exists(Revision({}, 1)));
}

// A kill leaves a revision folder half filled (its marker, a temporary file, some copies):
// the next run of the day completes it instead of making a "_1" beside it.
TEST_F(RevisionWalk, RevisionFolderCutOffByAKillIsCompletedByTheNextRun)
{
    File(u"a.txt"_s, BaseTime(), "new a");
    File(u"b.txt"_s, BaseTime());
    const QString cut = Revision({}) + u'/';
    WriteFile(cut + u".velv-incomplete", "");
    WriteFile(cut + u"a.txt", "old a");
    WriteFile(cut + u".~velv-2147483646-1f.tmp", "partial");
    Walk();
    EXPECT_FALSE(QFileInfo::exists(Revision({}, 1)));
    EXPECT_EQ(EntryNames(cut), QStringList({u"a.txt"_s, u"b.txt"_s}));
    EXPECT_EQ(ReadFile(cut + u"a.txt"), "new a");
    EXPECT_EQ(errors, 0);

    // Complete now: a later change makes a folder of its own.
    File(u"b.txt"_s, BaseTime().addSecs(60));
    Walk();
    EXPECT_EQ(EntryNames(Revision({}, 1)), QStringList({u"a.txt"_s, u"b.txt"_s}));
}

// On a share, other computers' copies leave revision folders cut off too, under process ids
// that mean nothing here. The next revision copy of the folder clears what no copy writes
// any more, in today's folder and in the others, and drops the marker of a folder that
// will not be filled again once nothing is left in it that a copy still writes.
TEST_F(RevisionWalk, CutOffRevisionFoldersAreTidiedByTheNextCopyOfTheirFolder)
{
    const QDateTime hoursAgo = QDateTime::currentDateTime().addSecs(-7200);
    const QString dead = u".~velv-2147483646-1f.tmp"_s;
    const QString staleButRunning = u".~velv-1-2e.tmp"_s; // pid 1 runs here by chance
    const QString writing =
        u".~velv-"_s + QString::number(::getpid()) + u"-3d.tmp"; // a copy still at work
    const QString marker = u".velv-incomplete"_s;
    const QString old1 = revs + u"BackUp 2024_03_01/", old2 = revs + u"BackUp 2024_03_02/";
    File(u"a.txt"_s, BaseTime());
    WriteFile(old1 + marker, "");
    WriteFile(old1 + u"a.txt", "kept");
    WriteFile(old1 + dead, "partial");
    WriteFile(old1 + staleButRunning, "partial", hoursAgo);
    WriteFile(old2 + marker, "");
    WriteFile(old2 + staleButRunning, "partial", hoursAgo);
    WriteFile(old2 + writing, "partial");
    WriteFile(Revision({}) + u'/' + marker, "");
    WriteFile(Revision({}) + u'/' + staleButRunning, "partial", hoursAgo);

    Walk();

    // Cut off, it may lack what the folder before it holds: the mark says so to the thinning.
    EXPECT_EQ(EntryNames(old1), QStringList({u".velv-errors"_s, u"a.txt"_s}));
    EXPECT_EQ(EntryNames(old2), QStringList({marker, writing}));
    EXPECT_EQ(EntryNames(Revision({})), QStringList({u"a.txt"_s}));
    EXPECT_EQ(errors, 0);
}

// A folder whose copy failed stays marked: the next run fills it instead of adding "_1".
TEST_F(RevisionWalk, RevisionFolderWithAFailedCopyIsCompletedByTheNextRun)
{
    File(u"a.txt"_s, BaseTime());
    File(u"b.txt"_s, BaseTime());
    Walk(false, [&](TBackUpJobThread&) {
        if (lastLine() == u"   [ﾘﾋﾞｼﾞｮﾝｺﾋﾟｰ] a.txt") QFile::remove(target + u"a.txt");
    });
    EXPECT_EQ(errors, 1);
    File(u"a.txt"_s, BaseTime());
    Walk();
    EXPECT_FALSE(QFileInfo::exists(Revision({}, 1)));
    EXPECT_EQ(EntryNames(Revision({})), QStringList({u"a.txt"_s, u"b.txt"_s}));
}

} // namespace
} // namespace velv::test
