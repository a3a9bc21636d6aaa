#include "settings/DataRec.h"

#include "common/TestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>

using namespace velv;

namespace {

class DataRecTest : public ::testing::Test
{
protected:
    void SetUp() override { DataRecList.clear(); }
    void TearDown() override { DataRecList.clear(); }
};

TEST_F(DataRecTest, UniqueNamesCountUpAndIgnoreCase)
{
    EXPECT_EQ(NewDataRec(0, QStringLiteral("BackUpList")), u"BackUpList");
    EXPECT_EQ(NewDataRec(1, QStringLiteral("BackUpList")), u"BackUpList_(2)");
    EXPECT_EQ(NewDataRec(2, QStringLiteral("BackUpList")), u"BackUpList_(3)");
    EXPECT_EQ(DataRecList.count(), 3);

    DataRecList.clear();
    NewDataRec(0, QStringLiteral("backuplist"));
    EXPECT_TRUE(BackUpNameExists(-1, QStringLiteral("BackUpList")));
    EXPECT_FALSE(BackUpNameExists(0, QStringLiteral("BackUpList")));
    EXPECT_EQ(MakeUniqueBackUpName(QStringLiteral("BackUpList")), u"BackUpList_(2)");
}

TEST_F(DataRecTest, UniqueNameRulesForOddSuffixes)
{
    struct Case
    {
        const char16_t* taken;
        const char16_t* asked;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"Work_(2)", u"Work_(2)", u"Work_(3)"},
        {u"Work_(9)", u"Work_(9)", u"Work_(10)"},
        {u"Work_(x", u"Work_(x", u"Work_(2)"},       // "_(" without ")": cut and restart
        {u"Work_(abc)", u"Work_(abc)", u"Work_(1)"}, // no number counts as 0
        {u"A)b_(", u"A)b_(", u"A)b_(2)"},            // ")" only before "_(": cut
        {u"A)b_(4)", u"A)b_(4)", u"A)b_(5)"},        // the ")" after "_(" closes it
    };
    for (const Case& c : cases) {
        DataRecList.clear();
        NewDataRec(0, QString::fromUtf16(c.taken));
        EXPECT_EQ(MakeUniqueBackUpName(QString::fromUtf16(c.asked)), QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.asked).toStdString();
    }
}

TEST_F(DataRecTest, CloningANameWithBracketsKeepsGivingNewNames)
{
    // A ")" in the name itself must not be taken for the end of the number.
    NewDataRec(0, QStringLiteral("Project (A)"));
    for (int i = 2; i <= 5; ++i) {
        const QString name = MakeUniqueBackUpName(QStringLiteral("Project (A)"));
        EXPECT_EQ(name, QStringLiteral("Project (A)_(%1)").arg(i));
        NewDataRec(DataRecList.count(), name);
    }
    EXPECT_EQ(DataRecList.count(), 5);
}

TEST_F(DataRecTest, NewRecordDefaults)
{
    GlobalFilters = DefaultGlobalFilters();
    GlobalFilters[5][0] = QStringLiteral(".txt");
    ASSERT_FALSE(NewDataRec(0, QStringLiteral("BackUpList")).isEmpty());
    const TDataRec r = GetDataRec(0);
    EXPECT_TRUE(r.RevisionCopyF);
    EXPECT_FALSE(r.MirroringF);
    EXPECT_FALSE(r.subcopy1F);
    EXPECT_FALSE(r.subcopy2F);
    EXPECT_TRUE(r.AllSycF_r && r.BackUpSycF_r && r.OpenSycF_r && r.CloseSycF_r && r.TaskSycF_r);
    EXPECT_TRUE(r.AllSycF_m && r.TaskSycF_m && r.AllSycF_C1 && r.TaskSycF_C1 && r.AllSycF_C2 &&
                r.TaskSycF_C2);
    EXPECT_TRUE(r.ExttaisyoF);
    EXPECT_TRUE(r.FoldertaisyoF);
    EXPECT_FALSE(r.subcopy1FoldertaisyoF);
    EXPECT_EQ(r.AutodelDay, 14);
    EXPECT_EQ(r.maxlistc, 200);
    EXPECT_EQ(r.LastBackUp2, -1);
    EXPECT_EQ(r.ColumnWidth1, 250);
    EXPECT_EQ(r.ColumnWidth2, 200);
    EXPECT_EQ(r.ColumnWidth4, 150);
    EXPECT_EQ(r.filttext, GlobalFilters);
    EXPECT_TRUE(r.FileList->isEmpty());
    GlobalFilters = DefaultGlobalFilters();
}

// What `at` hands out is the caller's own: neither its fields nor its file list reach the
// stored record, which changes only through `update` and `replace`.
TEST_F(DataRecTest, RecordsLeaveAndEnterTheListAsCopies)
{
    NewDataRec(0, QStringLiteral("A"));
    TDataRec copy = DataRecList.at(0);
    copy.FileList->append(TFileEntry{QStringLiteral("a.txt"), 3, {}});
    copy.BackUpName = QStringLiteral("changed");
    EXPECT_TRUE(DataRecList.fileList(0).isEmpty());
    EXPECT_EQ(DataRecList.at(0).BackUpName, u"A");

    DataRecList.replace(0, copy);
    copy.FileList->append(TFileEntry{QStringLiteral("b.txt"), 4, {}});
    EXPECT_EQ(DataRecList.fileList(0).size(), 1);
    EXPECT_EQ(DataRecList.at(0).BackUpName, u"changed");

    const int size = DataRecList.update(0, [](TDataRec& rec) {
        rec.FileList->append(TFileEntry{QStringLiteral("c.txt"), 5, {}});
        return int(rec.FileList->size());
    });
    EXPECT_EQ(size, 2);
    EXPECT_EQ(DataRecList.read(0, [](const TDataRec& rec) { return rec.FileList->last().Name; }),
              u"c.txt");
    DataRecList.insert(1, copy);
    EXPECT_NE(DataRecList.at(1).FileList, copy.FileList);
    EXPECT_EQ(DataRecList.fileList(1).size(), 2);
}

// A worker marking runs done while the window adds list entries and reads the records:
// the counts come out whole, and a ThreadSanitizer build sees every access under the lock.
TEST_F(DataRecTest, WorkerAndWindowShareTheListSafely)
{
    NewDataRec(0, QStringLiteral("A"));
    NewDataRec(1, QStringLiteral("B"));
    constexpr int kRounds = 500;
    std::thread worker([] {
        for (int k = 0; k < kRounds; ++k) {
            MarkBackUpDone(k % 2);
            (void)GetDataRec(1 - k % 2);
        }
    });
    for (int k = 0; k < kRounds; ++k) {
        DataRecList.update(0, [k](TDataRec& rec) {
            rec.FileList->append(TFileEntry{QString::number(k), k, {}});
            rec.SelectFileItem = k;
        });
        (void)DataRecList.at(k % 2).LastBackUp.size();
    }
    worker.join();
    EXPECT_EQ(DataRecList.fileList(0).size(), kRounds);
    EXPECT_FALSE(DataRecList.at(0).LastBackUp.isEmpty());
    EXPECT_FALSE(DataRecList.at(1).LastBackUp.isEmpty());
}

// One list serves every place that needs a backup's folders: the run that learns their
// places (only those of the copy kinds it ran) and the dialog that forgets them.
TEST(FoldersOfRecord, TheFoldersOfTheCopyKindsAskedOnceEach)
{
    using namespace Qt::StringLiterals;
    TDataRec rec;
    rec.TagetDir = u"/t/"_s;
    rec.RevisionPath = u"/t/"_s; // revisions kept in the target itself
    rec.MirrorPath = u"/m/"_s;
    rec.SubcopyPath1_1 = u"/s1/"_s;
    rec.SubcopyPath1_2 = u"/m/"_s;
    rec.SubcopyPath2_2 = u"/s2/"_s; // its first folder not chosen yet
    struct Case
    {
        const char* name;
        TFolderKinds kinds;
        QStringList folders;
    };
    const Case cases[] = {
        {"all", {}, {u"/t/"_s, u"/m/"_s, u"/s1/"_s, u"/s2/"_s}},
        {"revision copy", {true, false, false, false}, {u"/t/"_s}},
        {"mirror", {false, true, false, false}, {u"/t/"_s, u"/m/"_s}},
        {"sync copy 1", {false, false, true, false}, {u"/s1/"_s, u"/m/"_s}},
        {"sync copy 2", {false, false, false, true}, {u"/s2/"_s}},
        {"none", {false, false, false, false}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FoldersOf(rec, c.kinds), c.folders) << c.name;
}

TEST_F(DataRecTest, MarkBackUpDoneSetsTextAndDayNumber)
{
    NewDataRec(0, QStringLiteral("A"));
    MarkBackUpDone(0);
    const TDataRec r = GetDataRec(0);
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}年\\d{2}月\\d{2}日 \\d{2}:\\d{2}$"));
    EXPECT_TRUE(form.match(r.LastBackUp).hasMatch()) << r.LastBackUp.toStdString();
    const int today = static_cast<int>(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
    EXPECT_GE(r.LastBackUp2, today);
    EXPECT_LE(r.LastBackUp2, today + 1);
    MarkBackUpDone(5); // out of range: nothing happens
}

} // namespace
