// A sync copy run by hand, without its dialog: the job parameter, the checks of the folder
// pair, and the baton marker written after a run and removed before one.

#include "engine/ManualSync.h"

#include "JobRun.h"
#include "common/TestSupport.h"
#include "engine/SelectionRules.h"
#include "engine/SyncMarker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

// OnewayCopyF is false in the first run, so SycCopyParamOf drops the delete, keep-newer and baton
// options even though the run sets them. Turning OnewayCopyF on alone then lets all four through
// unchanged.
TEST(ManualSyncParam, TwoWayRunsNeverCarryTheOneWayOptions)
{
    TSubCopyRun run{.recindex = 2,
                    .OpcopyNo = 2,
                    .path1 = u"/a/"_s,
                    .path2 = u"/b/"_s,
                    .BackUpext = u".dwg"_s,
                    .rejpath = u"x"_s,
                    .allrejpath = u"y"_s,
                    .sSubFolderCopyF = true,
                    .sExttaisyoF = false,
                    .sFolderTaisyoF = true,
                    .sUpdateListF = true,
                    .OnewayCopyF = false,
                    .DelFileF = true,
                    .DontNewWriteF = true,
                    .BattoncopyF = true};
    TSycCopyParam p = SycCopyParamOf(run);
    EXPECT_EQ(p.cRecindex, 2);
    EXPECT_EQ(p.cOpcopyNo, 2);
    EXPECT_EQ(p.cPath1, u"/a/"_s);
    EXPECT_EQ(p.cPath2, u"/b/"_s);
    EXPECT_EQ(p.cBackUpExt, u".dwg"_s);
    EXPECT_EQ(p.cRejpath, u"x"_s);
    EXPECT_EQ(p.callRejpath, u"y"_s);
    // The sub-folder, extension, folder and update-list options pass through as they are, whatever
    // the direction of the copy.
    EXPECT_TRUE(p.cSubFolderCopyF && !p.cExttaisyoF && p.cFolderTaisyoF && p.cUpdateListF);
    EXPECT_FALSE(p.cOnewaycopyF || p.cDelFileF || p.cDontNewWriteF || p.cbattonCopyF);

    run.OnewayCopyF = true;
    p = SycCopyParamOf(run);
    EXPECT_TRUE(p.cOnewaycopyF && p.cDelFileF && p.cDontNewWriteF && p.cbattonCopyF);
}

TEST(ManualSyncParam, EachSyncCopyHasItsOwnFields)
{
    TDataRec r;
    r.SubcopyPath1_1 = u"/one/"_s;
    r.SubcopyPath2_1 = u"/two/"_s;
    r.SycCopy2Name = u"USB"_s;
    // SubCopyFields(n) gives member pointers into TDataRec. Sync copy 1 reads path1 from
    // SubcopyPath1_1, and sync copy 2 reads it from SubcopyPath2_1, with its own name field.
    EXPECT_EQ(r.*SubCopyFields(1).path1, u"/one/"_s);
    EXPECT_EQ(r.*SubCopyFields(2).path1, u"/two/"_s);
    EXPECT_EQ(r.*SubCopyFields(2).name, u"USB"_s);
}

TEST(ManualSyncPair, RefusesWhatCannotBePaired)
{
    const QString root = MakeTempDir(u"pair"_s);
    const QString one = root + u"one/", two = root + u"two/";
    QDir().mkpath(one);
    QDir().mkpath(two);
    // Refusal messages may carry more text after this sentence, so each case is checked only by
    // how its message starts.
    const QString wrong = u"ﾌｫﾙﾀﾞが存在しないか、指定が間違っています。"_s;
    struct Case
    {
        const char* what;
        QString folder2;
        QString expectedStart; // empty: accepted
    } cases[] = {
        {"an existing other folder", two, {}},
        {"a folder not made yet", root + u"new/deeper/", {}},
        {"the same folder", one, wrong},
        {"the same folder in other letters", root + u"ONE/", wrong},
        {"a relative path", u"two/"_s, wrong},
        {"a trash folder", root + u".Trash/x/", wrong},
        {"a folder inside folder 1", one + u"in/",
         u"一方のﾌｫﾙﾀﾞがもう一方のﾌｫﾙﾀﾞの中にあります。"_s},
        {"a folder around folder 1", root, u"一方のﾌｫﾙﾀﾞがもう一方のﾌｫﾙﾀﾞの中にあります。"_s},
        {"an empty mount folder", u"/mnt/velv-never-mounted/sync/"_s,
         u"記録媒体が接続されていないか、ﾄﾞﾗｲﾌﾞの準備ができていません。"_s},
    };
    for (const Case& c : cases) {
        // An empty result means the pair is accepted; any other text is the reason for refusing
        // it.
        const QString problem = SyncPairProblem(one, c.folder2);
        if (c.expectedStart.isEmpty())
            EXPECT_TRUE(problem.isEmpty()) << c.what << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.startsWith(c.expectedStart))
                << c.what << ": " << problem.toStdString();
    }
}

TEST(ManualSyncPair, RefusesAFolderThatCannotBeWritten)
{
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
    const QString one = MakeTempDir(u"one"_s), locked = MakeTempDir(u"locked"_s);
    // The owner keeps read and search but loses write, so the folder exists yet cannot take new
    // files.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // The message is the folder path, a carriage return, then the refusal text, with nothing added
    // after it.
    EXPECT_EQ(SyncPairProblem(one, locked), locked + u"\rは設定できないか、書き込み禁止です。");
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class Baton : public ::testing::Test
{
protected:
    // Each test starts from a one-way baton run between two fresh folders, the only setting under
    // which WriteBatonMarker writes anything.
    void SetUp() override
    {
        p.cPath1 = MakeTempDir(u"from"_s);
        p.cPath2 = MakeTempDir(u"to"_s);
        p.cOnewaycopyF = true;
        p.cbattonCopyF = true;
    }
    // An absent marker reads as "-", so a missing file and a file's content can be compared in the
    // same way.
    QString Marker(const QString& folder) const
    {
        const QString path = folder + kSynchroDataName;
        return QFileInfo::exists(path) ? QString::fromUtf8(ReadFile(path)) : u"-"_s;
    }
    TSycCopyParam p;
};

TEST_F(Baton, MarkerInTheDestinationHoldsTheOptions)
{
    struct Case
    {
        bool del, keepNewer;
        const char* content;
    } cases[] = {{true, true,
                  "\xEF\xBB\xBF"
                  "3\r\n"},
                 {false, false,
                  "\xEF\xBB\xBF"
                  "0\r\n"},
                 {true, false,
                  "\xEF\xBB\xBF"
                  "1\r\n"},
                 {false, true,
                  "\xEF\xBB\xBF"
                  "2\r\n"}};
    // Each marker is a UTF-8 byte order mark, one digit and CRLF. The digit adds 1 for deletion
    // and 2 for keeping newer files, so both give 3 and keep-newer alone gives 2.
    for (const Case& c : cases) {
        p.cDelFileF = c.del;
        p.cDontNewWriteF = c.keepNewer;
        // True means the run ended cleanly. The marker goes only into the destination, and
        // line-by-line checks show the source folder stays without one.
        EXPECT_TRUE(WriteBatonMarker(p, true, nullptr));
        EXPECT_EQ(ReadFile(p.cPath2 + kSynchroDataName), QByteArray(c.content));
        const TSynchroMarker m = ReadSynchroData(p.cPath2, nullptr);
        EXPECT_TRUE(m.present && m.deleteF == c.del && m.keepNewerF == c.keepNewer);
        EXPECT_EQ(Marker(p.cPath1), u"-"_s);
    }
}

// The other computer would carry on from a folder that does not hold the whole copy.
TEST_F(Baton, NoMarkerWithoutACleanOneWayBatonRun)
{
    EXPECT_FALSE(WriteBatonMarker(p, false, nullptr)); // stopped, or errors
    p.cbattonCopyF = false;
    EXPECT_FALSE(WriteBatonMarker(p, true, nullptr));
    p.cbattonCopyF = true;
    p.cOnewaycopyF = false;
    EXPECT_FALSE(WriteBatonMarker(p, true, nullptr));
    EXPECT_EQ(Marker(p.cPath2), u"-"_s);
}

TEST_F(Baton, BothMarkersGoBeforeARun)
{
    WriteFile(p.cPath1 + kSynchroDataName, "1");
    WriteFile(p.cPath2 + kSynchroDataName, "2");
    // The source folder is passed without its trailing slash and the destination with it, and both
    // markers are still found and removed.
    DeleteSynchroMarkers(p.cPath1.chopped(1), p.cPath2);
    EXPECT_EQ(Marker(p.cPath1), u"-"_s);
    EXPECT_EQ(Marker(p.cPath2), u"-"_s);
    DeleteSynchroMarkers(p.cPath1, {}); // nothing there, nothing to complain about
}

TEST_F(Baton, DamagedEmptyOrNewerMarkersAreReportedAndNotUsed)
{
    // The cases are an empty file, text that is no number, digits out of range, and a well-formed
    // file whose digit is above 3. Each must be refused rather than read as options.
    for (const QByteArray& content :
         {QByteArray(), QByteArray("abc"), QByteArray("4"), QByteArray("-1"),
          QByteArray("\xEF\xBB\xBF"
                     "7\r\n")}) {
        WriteFile(p.cPath2 + kSynchroDataName, content);
        // The responder collects the messages shown during the read. Each bad marker must raise
        // exactly one "Error:SubCopy2".
        ScopedResponder responder;
        const TSynchroMarker m = ReadSynchroData(p.cPath2, nullptr);
        // A refused marker is flagged as unreadable, counts as not present, and lets no deletion
        // option through.
        EXPECT_TRUE(m.unreadable && !m.present && !m.deleteF) << content.toStdString();
        EXPECT_EQ(responder.texts(), QStringList{u"Error:SubCopy2"_s});
    }
}

} // namespace
} // namespace velv::test
