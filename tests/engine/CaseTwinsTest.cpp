// Names that differ only in case, copied onto a real FAT drive (through fusefat), which
// takes them for one name: the first is copied, the second is an error line naming both,
// never a silent overwrite of the first.

#include "EngineTrees.h"
#include "JobRun.h"
#include "RecordingHost.h"
#include "common/TestSupport.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

// Of two names in `folder`, the one a walk meets first (the listing's order).
QString FirstListed(const QString& folder, const QString& a, const QString& b)
{
    QList<FolderEntry> entries;
    ListFolder(folder, entries);
    for (const FolderEntry& e : std::as_const(entries))
        if (e.name == a || e.name == b) return e.name;
    return {};
}

QString TwinError(const QString& folder, const QString& first, const QString& second,
                  const QString& dest)
{
    return u"Error:" + folder + second + u" は " + folder + first +
           u" と大文字・小文字だけが違うため、" + dest + u" にｺﾋﾟｰできません";
}

class OnFat : public ::testing::Test
{
protected:
    void SetUp() override
    {
        src = MakeTempDir(u"src"_s);
        fat = MakeTempDir(u"fat"_s);
        image = std::make_unique<ScopedFatImage>(fat);
        if (!image->mounted()) GTEST_SKIP() << image->error();
    }

    QString src, fat;
    std::unique_ptr<ScopedFatImage> image;
};

struct TwinCase
{
    const char* name;
    TDataRec (*record)(const QString& src, const QString& fat);
    const char* destOfTwin; // the folder that receives Twin/, below the drive
};

class CaseTwinsOnFat : public OnFat, public ::testing::WithParamInterface<TwinCase>
{
};

TEST_P(CaseTwinsOnFat, SecondTwinIsAnErrorLineNeverAnOverwrite)
{
    const TwinCase& c = GetParam();
    WriteFile(src + u"Twin/case.txt", "lower", BaseTime());
    WriteFile(src + u"Twin/CASE.txt", "upper", BaseTime());
    WriteFile(src + u"Twin/other.txt", "other", BaseTime());
    const QString first = FirstListed(src + u"Twin/", u"case.txt"_s, u"CASE.txt"_s);
    const QString second = first == u"case.txt" ? u"CASE.txt"_s : u"case.txt"_s;
    const QByteArray content = first == u"case.txt" ? "lower" : "upper";
    SetRecords({c.record(src, fat)});
    const QString dest =
        fat + QString::fromUtf8(c.destOfTwin).replace(u"<DATE>"_s, TodaysRevisionName());

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    EXPECT_EQ(EntryNames(dest), QStringList({first, u"other.txt"_s})) << out.dump().toStdString();
    EXPECT_EQ(ReadFile(dest + first), content);
    EXPECT_TRUE(out.logged.contains(TwinError(src + u"Twin/", first, second, dest)));
    EXPECT_EQ(out.errors, 1);
    // Not the count of copies: a file renamed into place on fusefat takes the time of the
    // rename, so a two-way sync copies the first twin back once.
    EXPECT_EQ(out.countContaining(u"ｺﾋﾟｰ] " + second), 0);

    // Nothing is copied again, and the first twin's copy stays as it was.
    EXPECT_EQ(RunJob({.state = TbackUpState::stBackUP}).copied, 0);
    EXPECT_EQ(ReadFile(dest + first), content);
}

INSTANTIATE_TEST_SUITE_P(Copies, CaseTwinsOnFat,
                         ::testing::Values(TwinCase{"mirror",
                                                    [](const QString& s, const QString& f) {
                                                        return MirrorRecord(s, f + u"m/", true);
                                                    },
                                                    "m/Twin/"},
                                           TwinCase{"revision",
                                                    [](const QString& s, const QString& f) {
                                                        return RevisionRecord(s, f + u"r/");
                                                    },
                                                    "r/Twin/<DATE>/"},
                                           TwinCase{"sync",
                                                    [](const QString& s, const QString& f) {
                                                        TDataRec r = SyncRecord(s, f + u"s/");
                                                        r.SubFoldercopyop1 = true;
                                                        return r;
                                                    },
                                                    "s/Twin/"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two folders that differ only in case would meet in one folder of the mirror: the files of
// the second would land among the first's and replace those of the same name.
TEST_F(OnFat, SecondTwinFolderIsLeftOutOfTheMirror)
{
    WriteFile(src + u"Dir/a.txt", "first", BaseTime());
    WriteFile(src + u"dir/a.txt", "second", BaseTime());
    const QString first = FirstListed(src, u"Dir"_s, u"dir"_s);
    const QString second = first == u"Dir" ? u"dir"_s : u"Dir"_s;
    WriteFile(src + first + u"/a.txt", "first", BaseTime());
    WriteFile(src + second + u"/a.txt", "second", BaseTime());
    SetRecords({MirrorRecord(src, fat + u"m/", false)});

    const JobOutcome out = RunJob({.state = TbackUpState::stBackUP});

    EXPECT_EQ(EntryNames(fat + u"m/"), QStringList({first})) << out.dump().toStdString();
    EXPECT_EQ(ReadFile(fat + u"m/" + first + u"/a.txt"), "first");
    EXPECT_TRUE(out.logged.contains(TwinError(src, first, second, fat + u"m/")));
    EXPECT_EQ(out.errors, 1);
    EXPECT_EQ(out.copied, 1);
}

} // namespace
} // namespace velv::test
