// The outcome and places files share one way of keeping an entry per backup or folder: an
// earlier version's file still reads and is written back as that version wrote it, and a
// folder's path is its key to the letter.

#include "SettingsFilesSupport.h"
#include "settings/BackUpOutcome.h"
#include "settings/FolderPlaces.h"

#include <QDir>

namespace velv::test {
namespace {

using namespace Qt::StringLiterals;

class KeyedSectionsTest : public SettingsFilesTest
{
};

QByteArray Fixture(const char* name)
{
    return ReadFile(QStringLiteral(VELV_FIXTURES "/settings/") + QString::fromUtf8(name));
}

TEST_F(KeyedSectionsTest, AnEarlierOutcomeFileReadsAndIsWrittenAsItWas)
{
    WriteFile(BackUpOutcomePath(), Fixture("earlier_outcome.ini"));
    const TBackUpOutcome drawings = ReadBackUpOutcome(u"図面"_s);
    EXPECT_EQ(drawings.Outcome, RunOutcome::Succeeded);
    EXPECT_EQ(drawings.LastSuccess, QDateTime(QDate(2026, 3, 2), QTime(21, 0)));
    EXPECT_TRUE(drawings.Scheduled);
    const TBackUpOutcome accounts = ReadBackUpOutcome(u"経理 = 月末"_s);
    EXPECT_EQ(accounts.Errors, 2);
    EXPECT_EQ(accounts.OverdueDays, 3);
    EXPECT_EQ(accounts.Notified, QStringList{u"2026-03-03 errors"_s});
    EXPECT_TRUE(accounts.FirstError.endsWith(u"(002)"));
    EXPECT_FALSE(ClaimDailyNotice(u"経理 = 月末"_s, u"errors"_s, QDate(2026, 3, 3)));
    EXPECT_EQ(ReadFile(BackUpOutcomePath()), Fixture("earlier_outcome.ini")) << "nothing changed";

    ASSERT_TRUE(RecordRunOutcome(u"Drawings"_s, RunOutcome::Failed, 1,
                                 u"Error:/mnt/usb/ が見つかりません(009)"_s, true,
                                 QDateTime(QDate(2026, 3, 4), QTime(21, 0))));
    EXPECT_EQ(QString::fromUtf8(ReadFile(BackUpOutcomePath())),
              QString::fromUtf8(Fixture("earlier_outcome_then_recorded.ini")));
}

TEST_F(KeyedSectionsTest, AnEarlierPlacesFileReadsAndIsWrittenAsItWas)
{
    WriteFile(FolderPlacesPath(), Fixture("earlier_places.ini"));
    const RememberedFolder share = RememberedFolderOf(u"/mnt/Share/"_s);
    EXPECT_EQ(share.place.source, u"//nas/cad"_s);
    EXPECT_EQ(share.identity, (FolderIdentity{true, 41, 7, false}));
    EXPECT_FALSE(RememberedFolderOf(u"/srv/nas/B/"_s).identity.has_value());
    EXPECT_EQ(RememberedPlace(u"/media/ann/USB/バックアップ/"_s).type, u"exfat"_s);

    ASSERT_TRUE(ForgetFolderPlaces({u"/srv/nas/B/"_s}));
    EXPECT_EQ(QString::fromUtf8(ReadFile(FolderPlacesPath())),
              QString::fromUtf8(Fixture("earlier_places_then_forgotten.ini")));
}

// Two folders whose paths differ in case only are two folders on this system, each with a
// place of its own: neither is learnt, checked against nor forgotten for the other.
TEST_F(KeyedSectionsTest, FolderPathsAreKeysToTheLetter)
{
    const QString parent = MakeTempDir(u"twins"_s);
    const QString upper = parent + u"Share/", lower = parent + u"share/";
    ASSERT_TRUE(QDir().mkpath(upper) && QDir().mkpath(lower));
    if (QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() != 2)
        GTEST_SKIP() << "the file system takes both names for one folder";

    ASSERT_TRUE(RememberFolderPlaces(QStringList{upper}));
    EXPECT_FALSE(RememberedPlace(upper).isEmpty());
    EXPECT_TRUE(RememberedPlace(lower).isEmpty()) << "never learnt";
    EXPECT_EQ(CheckFolderPlace(lower), PlaceCheck::Unknown);

    ASSERT_TRUE(RememberFolderPlaces(QStringList{lower}));
    EXPECT_NE(RememberedFolderOf(upper).identity, RememberedFolderOf(lower).identity);
    EXPECT_EQ(CheckFolderPlace(upper), PlaceCheck::Same);
    EXPECT_EQ(CheckFolderPlace(lower), PlaceCheck::Same);

    ASSERT_TRUE(ForgetFolderPlaces({lower}));
    EXPECT_TRUE(RememberedPlace(lower).isEmpty());
    EXPECT_FALSE(RememberedPlace(upper).isEmpty());
}

} // namespace
} // namespace velv::test
