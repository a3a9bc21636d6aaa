// "Velv_thinning.ini": each backup's thinning rule beside the backup list, which keeps its
// fixed blocks; a backup without an entry keeps the keeping period of old.

#include "settings/ThinRule.h"

#include "settings/BackupListFile.h"
#include "settings/SettingsFilesSupport.h"

#include <QFileInfo>

using namespace velv;
using namespace velv::test;

namespace {

class ThinRuleTest : public SettingsFilesTest
{
};

// A backup record whose target folder is named after the backup and ends in '/'; the revision path
// is the same folder.
TDataRec Named(const QString& name)
{
    TDataRec r;
    r.BackUpName = name;
    r.TagetDir = u"/home/ann/" + name + u'/';
    r.RevisionPath = r.TagetDir;
    return r;
}

TEST_F(ThinRuleTest, RulesFollowTheirBackupsThroughSaveAndLoad)
{
    TDataRec thinning = Named(QStringLiteral("図面"));
    // Every field is set away from its default, so the round trip cannot pass on defaults.
    thinning.Thinning = {.Enabled = true,
                         .KeepAllDays = 3,
                         .Days = 0,
                         .Weeks = 8,
                         .Months = 12,
                         .Years = 5,
                         .DeletedDays = 30,
                         .FloorPercent = 10,
                         .FloorMiB = 500};
    DataRecList.insert(0, thinning);
    DataRecList.insert(1, Named(QStringLiteral("old")));
    // The list's lines before saving, to show that the rules add nothing to the list.
    const QStringList listLines = BackupListLines();
    ASSERT_TRUE(SaveBackupList());
    // The backup list itself is as before: older versions read it unchanged.
    EXPECT_EQ(BackupListLines(), listLines);
    const QString ini = QString::fromUtf8(ReadFile(ThinRulesPath()));
    EXPECT_TRUE(ini.contains(u"Name=図面")) << ini.toStdString();
    EXPECT_FALSE(ini.contains(u"Name=old")) << "the old rule needs no entry";

    ResetState();
    ASSERT_TRUE(LoadBackupList());
    EXPECT_EQ(GetDataRec(0).Thinning, thinning.Thinning);
    // The backup with the default rule got no entry and loads the default.
    EXPECT_EQ(GetDataRec(1).Thinning, TThinRule{});

    // Renamed, the backup keeps its rule; removed, its entry goes.
    DataRecList.update(0, [](TDataRec& r) { r.BackUpName = QStringLiteral("図面2"); });
    ASSERT_TRUE(SaveBackupList());
    EXPECT_EQ(ReadThinRules({QStringLiteral("図面2")}).value(0), thinning.Thinning);
    EXPECT_EQ(ReadThinRules({QStringLiteral("図面")}).value(0), TThinRule{});
}

TEST_F(ThinRuleTest, ValuesNoSoundFileHoldsReadAsSafeOnes)
{
    // Negative and too-large counts become kForEver, a count that is not a number keeps its
    // default, and the absent Years reads as kForEver. The floor's percentage is cut to 100 and
    // its size raised to 0.
    WriteFile(SettingsDir + u"Velv_thinning.ini",
              "[BackUp1]\r\nName=a\r\nThinning=1\r\nKeepAllDays=-5\r\nDays=x\r\n"
              "Weeks=1000000\r\nMonths=6\r\nFloorPercent=400\r\nFloorMiB=-3\r\n");
    const TThinRule rule = ReadThinRules({QStringLiteral("a")}).value(0);
    EXPECT_TRUE(rule.Enabled);
    EXPECT_EQ(rule.KeepAllDays, kForEver); // keeps more, never less
    EXPECT_EQ(rule.Days, TThinRule{}.Days);
    EXPECT_EQ(rule.Weeks, kForEver);
    EXPECT_EQ(rule.Months, 6);
    EXPECT_EQ(rule.Years, kForEver);
    EXPECT_EQ(rule.FloorPercent, 100);
    EXPECT_EQ(rule.FloorMiB, 0);
}

TEST_F(ThinRuleTest, TheFloorIsTheSmallerOfTheShareAndTheSize)
{
    const TThinRule rule;
    // The default floor is 5% of the size, capped at 2048 MiB. 5% of 10 GiB is 512 MiB, below the
    // cap; 5% of 1 TiB is about 51 GiB, so the cap applies.
    EXPECT_EQ(rule.FloorBytes(qint64(10) << 30), (qint64(10) << 30) / 100 * 5); // 512 MiB
    EXPECT_EQ(rule.FloorBytes(qint64(1) << 40), qint64(2048) << 20);
    TThinRule none;
    // A zero percentage gives no floor, whatever the size.
    none.FloorPercent = 0;
    EXPECT_EQ(none.FloorBytes(qint64(1) << 40), 0);
}

} // namespace
