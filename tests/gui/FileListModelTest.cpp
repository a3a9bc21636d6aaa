/*
 * Checks the file-list model's free functions on in-memory lists, with no window involved. These
 * functions split paths into the name and folder columns, add entries with replacement and a size
 * cap, trim, sort, pick category and age icons, and format the column texts. The helpers build
 * lists and read back their names. Each test makes its own list, so no test depends on the order
 * in which the tests run.
 */
#include "settings/FileListModel.h"

#include "common/TestSupport.h"
#include "engine/FileOps.h"

#include <gtest/gtest.h>

using namespace velv;
using namespace Qt::StringLiterals;

namespace {

// An invalid time is replaced by a fixed noon, so entries built without a time still carry a valid
// date to sort and compare on.
TFileEntry Entry(const QString& name, qint64 size = 0, QDateTime time = {})
{
    if (!time.isValid()) time = QDateTime(QDate(2024, 1, 1), QTime(12, 0));
    return {name, size, time};
}

QStringList Names(const TFileList& list)
{
    QStringList names;
    for (const TFileEntry& e : list)
        names << e.Name;
    return names;
}

// Entry i is named fi.txt, has size i and lies 60·i seconds before t0. For example, f2.txt has
// size 2 and is two minutes older than f0.txt, so the list starts newest first.
TFileList Numbered(int n)
{
    TFileList list;
    const QDateTime t0(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < n; ++i) // newest first
        list.append(Entry(QStringLiteral("f%1.txt").arg(i), i, t0.addSecs(-60 * i)));
    return list;
}

TEST(FileListModel, EntryNamesAndColumns)
{
    const QString target = QStringLiteral("/home/ann/Work/");
    struct Case
    {
        QString path, name, file, folder;
    };
    // A path inside the target loses the target prefix, and the prefix is matched ignoring case. A
    // path outside the target keeps its full path as the name, and its folder column shows the
    // absolute folder.
    const Case cases[] = {
        {u"/home/ann/Work/a/b.txt"_qs, u"a/b.txt"_qs, u"b.txt"_qs, u"a"_qs},
        {u"/home/ann/Work/c.txt"_qs, u"c.txt"_qs, u"c.txt"_qs, QString()},
        {u"/home/ann/work/D.txt"_qs, u"D.txt"_qs, u"D.txt"_qs, QString()}, // ignoring case
        {u"/mnt/other/x.dwg"_qs, u"/mnt/other/x.dwg"_qs, u"x.dwg"_qs, u"/mnt/other"_qs},
        {u"/y.txt"_qs, u"/y.txt"_qs, u"y.txt"_qs, u"/"_qs}, // the root keeps its "/"
    };
    for (const Case& c : cases) {
        const QString name = RelativePath(c.path, target);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(EntryFileName(name), c.file);
        EXPECT_EQ(EntryFolder(name), c.folder);
        EXPECT_EQ(ResolvePath(target, name).compare(c.path, Qt::CaseInsensitive), 0);
    }
}

TEST(FileListModel, AddReplacesWithinTheFirst51AndStopsAt1000)
{
    TFileList list = Numbered(3);
    // F1.TXT matches f1.txt ignoring case, so it replaces that entry and moves it to the top,
    // ahead of f0.txt.
    ASSERT_TRUE(AddFileEntry(list, Entry(QStringLiteral("F1.TXT"), 99)));
    EXPECT_EQ(Names(list), (QStringList{u"F1.TXT"_qs, u"f0.txt"_qs, u"f2.txt"_qs}));
    // Adding the same name again replaces once more: the count stays 3 and the newer size is kept.
    ASSERT_TRUE(AddFileEntry(list, Entry(QStringLiteral("F1.TXT"), 100)));
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0).Size, 100);

    // Numbered(61) fills indices 0 to 60. f60.txt at index 60 is not found, so a duplicate is
    // added. f50.txt at index 50 is found, so it is replaced.
    list = Numbered(61); // an older entry at position 60 is beyond the search
    AddFileEntry(list, Entry(QStringLiteral("f60.txt")));
    EXPECT_EQ(list.size(), 62);
    EXPECT_EQ(Names(list).count(u"f60.txt"_qs), 2);
    list = Numbered(61); // position 50 is the last one searched
    AddFileEntry(list, Entry(QStringLiteral("f50.txt")));
    EXPECT_EQ(list.size(), 61);

    // Once the list holds kMaxFileListEntries, an add returns false and leaves the list unchanged,
    // even when the name sits at index 0.
    list = Numbered(kMaxFileListEntries);
    EXPECT_FALSE(AddFileEntry(list, Entry(QStringLiteral("new.txt"))));
    EXPECT_FALSE(AddFileEntry(list, Entry(QStringLiteral("f0.txt")))); // not even a replace
    EXPECT_EQ(list.size(), kMaxFileListEntries);
    EXPECT_EQ(list.at(0).Name, u"f0.txt");
}

TEST(FileListModel, TrimOnlyWhileNewestFirst)
{
    struct Case
    {
        Tsorttype2 order;
        bool flip;
        qsizetype left;
    };
    // Only the unreversed time sort trims 80 entries down to 50. Every other order keeps all 80.
    const Case cases[] = {{Tsorttype2::timesort, false, 50},
                          {Tsorttype2::timesort, true, 80},
                          {Tsorttype2::namesort, false, 80},
                          {Tsorttype2::sizesort, false, 80}};
    for (const Case& c : cases) {
        TFileList list = Numbered(80);
        TrimFileList(list, 50, c.order, c.flip);
        ASSERT_EQ(list.size(), c.left);
        EXPECT_EQ(list.first().Name, u"f0.txt"); // the newest stay
    }
}

TEST(FileListModel, SortOrdersAndReversal)
{
    const QDateTime t(QDate(2024, 5, 1), QTime(8, 0));
    // Two entries share size 1024 and time t, which tests the tie order. The expected rows show
    // that ties fall back to the file name (Alpha before small). The 3,000,000,000-byte size lies
    // above the 32-bit int range.
    const TFileList base = {
        Entry(u"b/big.iso"_qs, 3'000'000'000LL, t.addDays(-2)),
        Entry(u"a/small.txt"_qs, 1024, t),
        Entry(u"c/Alpha.txt"_qs, 1024, t),
        Entry(u"Zeta.txt"_qs, 10, t.addDays(-1)),
    };
    struct Case
    {
        Tsorttype2 order;
        bool flip;
        QStringList expected;
    };
    const Case cases[] = {
        {Tsorttype2::sizesort,
         false,
         {u"Zeta.txt"_qs, u"c/Alpha.txt"_qs, u"a/small.txt"_qs, u"b/big.iso"_qs}},
        {Tsorttype2::sizesort,
         true,
         {u"b/big.iso"_qs, u"a/small.txt"_qs, u"c/Alpha.txt"_qs, u"Zeta.txt"_qs}},
        {Tsorttype2::timesort,
         false,
         {u"c/Alpha.txt"_qs, u"a/small.txt"_qs, u"Zeta.txt"_qs, u"b/big.iso"_qs}},
        {Tsorttype2::timesort,
         true,
         {u"b/big.iso"_qs, u"Zeta.txt"_qs, u"a/small.txt"_qs, u"c/Alpha.txt"_qs}},
        {Tsorttype2::namesort,
         false,
         {u"c/Alpha.txt"_qs, u"b/big.iso"_qs, u"a/small.txt"_qs, u"Zeta.txt"_qs}},
        {Tsorttype2::foldersort,
         false,
         {u"a/small.txt"_qs, u"b/big.iso"_qs, u"c/Alpha.txt"_qs, u"Zeta.txt"_qs}},
    };
    for (const Case& c : cases) {
        TFileList list = base;
        SortFileEntries(list, c.order, c.flip);
        // Printing the order and the flip identifies which case failed.
        EXPECT_EQ(Names(list), c.expected) << static_cast<int>(c.order) << c.flip;
    }
}

TEST(FileListModel, CategoryIconsFollowTextPositionThenCategory)
{
    // In the cases, a match in category k gives icon k + 2 (0 gives 2, 1 gives 3, 4 gives 6), and
    // 0 means no match. Within the same text position, f[4] is checked before f[6].
    Tfilttext f;
    f[0] = {u".xls"_qs, u"draw"_qs, QString()};
    f[1] = {u".doc"_qs, QString(), QString()};
    f[4] = {u".dwg"_qs, QString(), u"PLAN"_qs};
    f[6] = {u"proj"_qs, QString(), QString()};
    struct Case
    {
        const char16_t* file;
        int icon;
    };
    const Case cases[] = {
        {u"Sheet.XLS", 2},                       // the name is lower-cased first
        {u"draw_proj.dwg", 6},                   // position 1 of every category before position 2
        {u"draw.txt", 2},                        // position 2 of category 1
        {u"readme.doc", 3},    {u"PLAN.txt", 0}, // stored texts are not lower-cased: never matches
        {u"notes.txt", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CategoryIcon(f, QString::fromUtf16(c.file)), c.icon)
            << QString::fromUtf16(c.file).toStdString();
}

TEST(FileListModel, AgeIconAndColumnTexts)
{
    // The icon follows the second argument minus the first: below 30 gives 5, 30 to 59 gives 4,
    // and 60 or more gives 3. A first argument of -1 also gives 3.
    EXPECT_EQ(AgeIcon(-1, 45000), 3);
    EXPECT_EQ(AgeIcon(45000, 45029), 5);
    EXPECT_EQ(AgeIcon(45000, 45030), 4);
    EXPECT_EQ(AgeIcon(45000, 45059), 4);
    EXPECT_EQ(AgeIcon(45000, 45060), 3);
    // The format is yy/MM/dd HH:mm, and the seconds are cut off rather than rounded: 09:07:59
    // shows as 09:07.
    EXPECT_EQ(FormatEntryTime(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 59))), u"24/03/05 09:07");
    // The size is padded to ten characters so the column lines up. Once trimmed, it is the number
    // with the locale's digit grouping.
    EXPECT_EQ(FormatEntrySize(1234567).size(), 10);
    EXPECT_EQ(FormatEntrySize(1234567).trimmed(), QLocale().toString(1234567));
}

} // namespace
