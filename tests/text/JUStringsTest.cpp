/*
 * Tests TJUStrings, a string list that keeps each line's break as a mark inside the item. The
 * tests cover splitting and joining text, access with bad indexes, object ownership, sorted
 * insertion and duplicates, natural and path comparison, the sort algorithms, searches and
 * name=value access, comma text, and load and save in every code and line end. As the cases show,
 * every item but the last ends in CR LF whatever break the source used, the source's break kind is
 * kept in EOLCode, and the last item ends in a U+0000 end mark. Items reads the list back through
 * StringsView so whole lists can be compared.
 */
#include "text/JUStrings.h"

#include "common/TestSupport.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace velv;
using velv::test::MakeTempDir;
using velv::test::ReadFile;
using velv::test::ScopedResponder;

namespace {

QStringList Items(const TJUStrings& list)
{
    return list.StringsView();
}

// The end mark a split text carries on its last item: one U+0000 character, appended to every
// expected last item.
const QString kEnd = QString(QChar(0));

TEST(JUStrings, SplittingKeepsLineMarks)
{
    const struct
    {
        QString text;
        QStringList items;
        TEOLCode eol;
    } cases[] = {
        {u""_qs, {kEnd}, nlCRLF},
        {u"a\r\nb"_qs, {u"a\r\n"_qs, u"b"_qs + kEnd}, nlCRLF},
        {u"a\nb"_qs, {u"a\r\n"_qs, u"b"_qs + kEnd}, nlLF},
        {u"a\rb"_qs, {u"a\r\n"_qs, u"b"_qs + kEnd}, nlCR},
        {u"a\n"_qs, {u"a\r\n"_qs, kEnd}, nlLF},
        {u"a\n\rb"_qs, {u"a\r\n"_qs, u"\r\n"_qs, u"b"_qs + kEnd}, nlCRLF}, // LF then CR: two breaks
        {u"a\nb\r\nc"_qs, {u"a\r\n"_qs, u"b\r\n"_qs, u"c"_qs + kEnd}, nlCRLF},
        {QStringLiteral("ab") + kEnd + u"cd", {u"ab"_qs + kEnd}, nlCRLF}, // U+0000 ends the text
    };
    for (const auto& c : cases) {
        TJUStrings list;
        list.SetText(c.text);
        EXPECT_EQ(Items(list), c.items) << c.text.toStdString();
        // Only texts with a single kind of break report nlLF or nlCR; both mixed texts report
        // nlCRLF, as does the empty text.
        EXPECT_EQ(list.EOLCode(), c.eol) << c.text.toStdString();
    }
}

TEST(JUStrings, JoiningUsesTheChosenLineEnd)
{
    TJUStrings list;
    list.SetText(QString());
    EXPECT_TRUE(list.GetText().isEmpty());

    list.SetText(u"a\r\nb\r\n"_qs);
    // GetTextStr writes each item's CR LF mark as the chosen break, and GetText uses CR LF; in
    // both the end mark on the last item adds nothing.
    EXPECT_EQ(list.GetTextStr(nlLF), u"a\nb\n");
    EXPECT_EQ(list.GetTextStr(nlCR), u"a\rb\r");
    EXPECT_EQ(list.GetText(), u"a\r\nb\r\n");

    // Items without marks join as they are; the last loses its last character.
    TJUStrings plain;
    plain.Add(u"a"_qs);
    plain.Add(u"bc"_qs);
    // 'a' plus 'bc' without its last character gives "ab".
    EXPECT_EQ(plain.GetText(), u"ab");
    plain.Add(QString()); // an empty last item has no mark to lose
    EXPECT_EQ(plain.GetText(), u"abc");
}

// OnAdd is called only for non-empty lines. The empty line at index 1 is skipped, and the lengths
// 4 and 3 are each line's characters plus one for its break or end mark.
TEST(JUStrings, OnAddReportsEveryNonEmptyLine)
{
    TJUStrings list;
    QList<std::pair<qsizetype, qint64>> seen;
    list.OnAdd = [&](TJUStrings*, qsizetype i, qint64 len) { seen.append({i, len}); };
    list.SetText(u"abc\r\n\r\nde"_qs);
    const QList<std::pair<qsizetype, qint64>> expected{{0, 4}, {2, 3}};
    EXPECT_EQ(seen, expected);
}

TEST(JUStrings, SetTextStr2InsertsPiecesAsTheyAre)
{
    TJUStrings list;
    list.SetText(u"x\r\ny"_qs);
    qsizetype index = 1;
    // Pieces go in at the index without normalising: "q\n" keeps its LF and "r" gets no mark.
    // index comes back at the last inserted piece, 1 + 3 - 1 = 3.
    list.SetTextStr2(index, u"p\r\nq\nr"_qs);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(Items(list),
              (QStringList{u"x\r\n"_qs, u"p\r\n"_qs, u"q\n"_qs, u"r"_qs, u"y"_qs + kEnd}));
}

// Out-of-range indexes make Get, Put, Delete, Exchange and GetObject do nothing, whereas Insert
// clamps its index.
TEST(JUStrings, ItemAccessNeverFailsOnBadIndexes)
{
    TJUStrings list;
    list.Add(u"a"_qs);
    EXPECT_TRUE(list.Get(-1).isEmpty());
    EXPECT_TRUE(list.Get(1).isEmpty());
    list.Put(5, u"x"_qs);
    list.Delete(-1);
    list.Exchange(0, 3);
    EXPECT_EQ(list.GetObject(9), nullptr);
    list.Insert(99, u"b"_qs); // clamped to the end
    list.Insert(-4, u"c"_qs); // clamped to the start
    EXPECT_EQ(Items(list), (QStringList{u"c"_qs, u"a"_qs, u"b"_qs}));
    list.Reverse();
    EXPECT_EQ(Items(list), (QStringList{u"b"_qs, u"a"_qs, u"c"_qs}));
}

// Clear leaves objects alone while ObjectsFree is false; once it is set, Delete frees the item's
// object. QPointer turns null when its object is deleted, which is what the checks read.
TEST(JUStrings, ObjectsFreedOnlyWhenOwned)
{
    QPointer<QObject> kept = new QObject;
    QPointer<QObject> freed = new QObject;
    {
        TJUStrings list;
        list.AddObject(u"k"_qs, kept);
        list.Clear();
        list.SetObjectsFree(true);
        list.AddObject(u"f"_qs, freed);
        list.Delete(0);
    }
    EXPECT_FALSE(kept.isNull());
    EXPECT_TRUE(freed.isNull());
    // kept is still alive and still belongs to the test, which deletes it here.
    delete kept;
}

TEST(JUStrings, SortedInsertionAndDuplicates)
{
    // Gathers any texts shown during the test; both checks on it require the list to stay silent
    // about duplicates.
    ScopedResponder responder;
    TJUStrings list;
    for (const char16_t* s : {u"pear", u"apple", u"fig"})
        list.Add(QString::fromUtf16(s));
    // Turning sorting on sorts the existing items, and from then on Add inserts in order.
    list.SetSorted(true);
    EXPECT_EQ(Items(list), (QStringList{u"apple"_qs, u"fig"_qs, u"pear"_qs}));

    list.Add(u"zucchini"_qs); // sorts after everything: appended
    list.Add(u"banana"_qs);
    list.Add(u"FIG"_qs); // equal without regard to case: ignored
    EXPECT_EQ(Items(list),
              (QStringList{u"apple"_qs, u"banana"_qs, u"fig"_qs, u"pear"_qs, u"zucchini"_qs}));
    EXPECT_TRUE(responder.texts().isEmpty());

    EXPECT_EQ(list.TakeError(), TListError::None); // ignoring a duplicate is no failure

    // Refused with dupError: told to the caller, who shows it; the list itself shows nothing.
    list.SetDuplicates(dupError);
    // Under dupError a duplicate is refused even at an explicit index, and Add of another
    // duplicate leaves the count at 5.
    EXPECT_FALSE(list.InsertObject(0, u"Pear"_qs, nullptr));
    list.Add(u"banana"_qs);
    EXPECT_EQ(list.Count(), 5);
    // One Duplicate is pending although two inserts were refused, and TakeError resets it.
    EXPECT_EQ(list.TakeError(), TListError::Duplicate);
    EXPECT_EQ(list.TakeError(), TListError::None); // taken once
    EXPECT_TRUE(responder.texts().isEmpty());

    list.SetDuplicates(dupAccept);
    list.Insert(0, u"pear"_qs); // accepted where it was asked for
    EXPECT_EQ(list.Get(0), u"pear");

    list.SetCaseSensitive(true);
    list.SetDuplicates(dupIgnore);
    list.SetSorted(true); // sorting removes adjacent duplicates unless they are accepted
    // The list held "pear" twice; re-sorting under dupIgnore keeps one, which leaves five items.
    EXPECT_EQ(Items(list),
              (QStringList{u"apple"_qs, u"banana"_qs, u"fig"_qs, u"pear"_qs, u"zucchini"_qs}));
    list.Add(u"FIG"_qs);
    // Now case-sensitive, "FIG" differs from "fig" and is added, making six.
    EXPECT_EQ(list.Count(), 6);

    // Without regard to case means case only: width and kana type still tell texts apart.
    TJUStrings kana;
    kana.SetSorted(true);
    for (const char16_t* s : {u"ファイル", u"ふぁいる", u"ﾌｧｲﾙ", u"ＡＢＣ", u"abc", u"ABC"})
        kana.Add(QString::fromUtf16(s));
    // Six inputs give five items: only "ABC" is dropped, as a case-only duplicate of "abc".
    EXPECT_EQ(kana.Count(), 5);
    // IndexOf with and without a start index agrees, and the hiragana and katakana forms sit at
    // different indexes.
    EXPECT_EQ(kana.IndexOf(u"ふぁいる"_qs), kana.IndexOf(u"ふぁいる"_qs, 0));
    EXPECT_NE(kana.IndexOf(u"ふぁいる"_qs), kana.IndexOf(u"ファイル"_qs));
}

TEST(JUStrings, NaturalAndPathComparisons)
{
    const struct
    {
        const char16_t* a;
        const char16_t* b;
        int sign;
    } cases[] = {
        {u"file2", u"file10", -1},
        {u"abc", u"ABC", 0},
        {u"abc", u"abd", -1},
        {u"a", u"", 1},
        {u"", u"", 0},
        {u"x1y10", u"x1y9", 1},
        {u"img007", u"img7", 0},
        {u"10", u"9", 1},
        {u"abc", u"abcd", -1},
        {u"99999999999999999999a", u"99999999999999999999b", -1}, // too long for a number
    };
    for (const auto& c : cases) {
        // CompareNatural compares digit runs by value and ignores case, so leading zeros make no
        // difference. Digit runs too long for a number still compare as text, and only the sign of
        // the result is checked.
        const int r = CompareNatural(QStringView(c.a), QStringView(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << QString::fromUtf16(c.a).toStdString() << " / "
                                             << QString::fromUtf16(c.b).toStdString();
    }
    // ComparePaths also compares digit runs by value, in folder names as in file names, with
    // either separator.
    EXPECT_LT(ComparePaths(u"a/zzz.txt", u"b/aaa.txt"), 0);
    EXPECT_LT(ComparePaths(u"dir2/x", u"dir10/a"), 0);
    EXPECT_LT(ComparePaths(u"c:\\w\\f2.txt", u"c:\\w\\f10.txt"), 0);
    EXPECT_EQ(ComparePaths(u"same", u"same"), 0);
    // A long run of alternating letters and digits compares without deep recursion.
    QString longA;
    for (int i = 0; i < 50000; ++i)
        longA += u"a1";
    // The 50000 pairs compare equal to their upper-cased copy, since only case differs.
    EXPECT_EQ(CompareNatural(longA, longA.toUpper()), 0);
}

// Every sort gets the same input. The stable ones must keep equal items in input order, and the
// unstable one need only leave neighbours in order.
TEST(JUStrings, EverySortAlgorithmSorts)
{
    const QStringList input{u"file10"_qs, u"File2"_qs, u"b"_qs,    u"a"_qs,
                            u"file2"_qs,  u"A"_qs,     u"file1"_qs};
    const auto natural = [](TJUStrings& l, qsizetype i, qsizetype j) {
        return CompareNatural(l.Get(i), l.Get(j));
    };
    // Merge sort and insertion sort are stable: "File2" stays before "file2", "a" before "A".
    const QStringList stable{u"a"_qs,     u"A"_qs,     u"b"_qs,     u"file1"_qs,
                             u"File2"_qs, u"file2"_qs, u"file10"_qs};
    const struct
    {
        const char* name;
        std::function<void(TJUStrings&)> sort;
        // QuickSort is not stable, so only the order of neighbours is checked for it.
        bool stableExpected;
    } sorts[] = {
        {"merge", [&](TJUStrings& l) { l.CustomSort(natural); }, true},
        {"insertion", [&](TJUStrings& l) { l.InsertionSort(natural); }, true},
        {"quick", [&](TJUStrings& l) { l.QuickSort(natural); }, false},
        {"file", [](TJUStrings& l) { l.FileSort(); }, true},
        {"file insertion", [](TJUStrings& l) { l.FileInsertionSort(); }, true},
    };
    for (const auto& s : sorts) {
        SCOPED_TRACE(s.name);
        TJUStrings list;
        list.AddStrings(input);
        s.sort(list);
        if (s.stableExpected) {
            EXPECT_EQ(Items(list), stable);
        } else {
            for (qsizetype i = 1; i < list.Count(); ++i)
                EXPECT_LE(CompareNatural(list.Get(i - 1), list.Get(i)), 0);
        }
    }
    // With unique, equal neighbours go.
    TJUStrings unique;
    unique.AddStrings(input);
    // unique drops the later of each equal pair, 'A' after 'a' and "file2" after "File2", which
    // leaves five items.
    unique.InsertionSort(natural, true);
    EXPECT_EQ(Items(unique),
              (QStringList{u"a"_qs, u"b"_qs, u"file1"_qs, u"File2"_qs, u"file10"_qs}));
    TJUStrings quick;
    quick.AddStrings(input);
    // Also five items, but which member of each equal pair stays is not checked.
    quick.QuickSort(TJUStrings::DefaultCompare, true);
    EXPECT_EQ(quick.Count(), 5);

    // A range sort leaves the rest alone; the default comparison is the locale's.
    TJUStrings range;
    range.AddStrings(QStringList{u"z"_qs, u"c"_qs, u"b"_qs, u"a"_qs, u"0"_qs});
    // MergeSort(1, 3) sorts indexes 1 to 3 inclusive, so 'z' at 0 and '0' at 4 stay put.
    range.MergeSort(1, 3);
    EXPECT_EQ(Items(range), (QStringList{u"z"_qs, u"a"_qs, u"b"_qs, u"c"_qs, u"0"_qs}));
    // After a sort, ProgressMessage begins with the sorting caption and an opening bracket.
    EXPECT_TRUE(range.ProgressMessage().startsWith(u"リストのソート中 ["));
}

TEST(JUStrings, SearchesAndNameValues)
{
    TJUStrings list;
    list.AddStrings(
        QStringList{u"Alpha=1"_qs, u" beta = 2"_qs, u"=gamma"_qs, u"delta"_qs, u"Error: x"_qs});
    // IndexOf ignores case by default, and its second argument is a start index; from 4 nothing
    // matches.
    EXPECT_EQ(list.IndexOf(u"DELTA"_qs), 3);
    EXPECT_EQ(list.IndexOf(u"delta"_qs, 4), -1);
    // InStringOf finds a substring anywhere in an item, here "Error:" in item 4.
    EXPECT_EQ(list.InStringOf(u"ERROR:"_qs), 4);
    TJUStrings accents;
    accents.AddStrings(QStringList{u"Café"_qs, u"ａbc"_qs});
    // The text is upper-cased in full, the items in their ASCII letters only.
    EXPECT_EQ(accents.InStringOf(u"CAFÉ"_qs), -1);
    EXPECT_EQ(accents.InStringOf(u"CAF"_qs), 0);
    EXPECT_EQ(accents.InStringOf(u"ａ"_qs), -1);
    EXPECT_EQ(list.InHeadStringOf(u"bet"_qs), -1); // begins with a space
    // InHeadStringOf matches only at the start of an item, and a negative start still finds item
    // 1.
    EXPECT_EQ(list.InHeadStringOf(u" BET"_qs, -3), 1);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.InStringOf(u"ERROR:"_qs), -1);
    list.SetCaseSensitive(false);

    // Names is the part before '=' with spaces trimmed, so " beta = 2" gives "beta" and "=gamma"
    // has an empty name.
    EXPECT_EQ(list.Names(1), u"beta");
    EXPECT_TRUE(list.Names(2).isEmpty());
    EXPECT_EQ(list.IndexOfName(u"ALPHA"_qs), 0);
    // Values keeps the spaces around the value: " 2".
    EXPECT_EQ(list.Values(u"beta"_qs), u" 2");
    EXPECT_TRUE(list.Values(u"none"_qs).isEmpty());
    // SetValues trims the name, finds it, and rewrites the whole item as name=value; a name that
    // is not found is appended.
    list.SetValues(u" alpha "_qs, u"9"_qs);
    EXPECT_EQ(list.Get(0), u"alpha=9");
    list.SetValues(u"new"_qs, u"v"_qs);
    EXPECT_EQ(list.Get(list.Count() - 1), u"new=v");

    qsizetype at = -1;
    TJUStrings sorted;
    sorted.AddStrings(QStringList{u"b"_qs, u"d"_qs});
    // Find reports a match or the insertion point in at: 'c' would go at 1, 'D' matches 'd' at 1
    // without regard to case, and 'e' would go at the end, 2.
    EXPECT_FALSE(sorted.Find(u"c"_qs, at));
    EXPECT_EQ(at, 1);
    EXPECT_TRUE(sorted.Find(u"D"_qs, at));
    EXPECT_EQ(at, 1);
    EXPECT_FALSE(sorted.Find(u"e"_qs, at));
    EXPECT_EQ(at, 2);
}

TEST(JUStrings, CommaAndDelimitedText)
{
    TJUStrings list;
    list.AddStrings(QStringList{u"a b"_qs, u"c,d"_qs, u"plain"_qs, u"say \"hi\""_qs});
    // Items with a space, comma or quote are quoted, with inner quotes doubled.
    EXPECT_EQ(list.CommaText(), u"\"a b\",\"c,d\",plain,\"say \"\"hi\"\"\"");
    list.SetDelimiter(u";"_qs);
    list.SetQuoteChar(u"'"_qs);
    // With ';' as delimiter and "'" as quote, "c,d" no longer needs quoting, while the double
    // quotes inside an item stay single.
    EXPECT_EQ(list.DelimitedText(), u"'a b';c,d;plain;'say \"hi\"'");
    EXPECT_EQ(list.Delimiter(), u";"); // CommaText restored the settings

    TJUStrings one;
    one.Add(QString());
    // A single empty item becomes an empty quoted pair, so it does not vanish.
    EXPECT_EQ(one.CommaText(), u"\"\"");
}

// The same text is saved in ten codes and three line ends, then loaded with the code given. Items,
// code and line end must match, and saving again with the loaded settings must give identical
// bytes.
TEST(JUStrings, LoadSaveRoundTripInEveryCodeAndLineEnd)
{
    const QString dir = MakeTempDir(QStringLiteral("load"));
    const QString text = QStringLiteral("バックアップ開始\r\nError: ファイル2\r\n\r\n終了");
    const TCharCode codes[] = {cdSJis,  cdUTF_16LE_BOM, cdUTF_16BE_BOM, cdUTF_8_BOM, cdUTF_8,
                               cdUTF_7, cdJIS,          cdEUC,          cdUTF_16LE,  cdUTF_16BE};
    const TEOLCode eols[] = {nlCRLF, nlCR, nlLF};
    for (TCharCode code : codes) {
        for (TEOLCode eol : eols) {
            SCOPED_TRACE(testing::Message() << "code " << int(code) << " eol " << int(eol));
            TJUStrings out;
            out.SetText(text);
            const QString path = dir + u"f.txt";
            ASSERT_TRUE(out.SaveToFile(path, code, eol));
            const QByteArray bytes = ReadFile(path);

            TJUStrings in;
            TCharCode loaded =
                code; // the code is given: detection of short samples is not the point
            in.LoadFromFile(path, loaded);
            EXPECT_EQ(loaded, code);
            EXPECT_EQ(in.CharCode(), code);
            EXPECT_EQ(in.EOLCode(), eol);
            EXPECT_EQ(Items(in), Items(out));
            // Without arguments, SaveToFile uses the CharCode and EOLCode the list got from
            // loading.
            ASSERT_TRUE(in.SaveToFile(path));
            EXPECT_EQ(ReadFile(path), bytes);
        }
    }
}

TEST(JUStrings, LoadDetectsAndSurvivesMissingFiles)
{
    const QString dir = MakeTempDir(QStringLiteral("detect"));
    velv::test::WriteFile(dir + u"m.txt", "\xEF\xBB\xBF"
                                          "line1\nline2\n");
    TJUStrings list;
    list.LoadFromFile(dir + u"m.txt");
    // The signature gives cdUTF_8_BOM and the breaks give nlLF; because the text ends in a break,
    // the last item is only the end mark.
    EXPECT_EQ(list.CharCode(), cdUTF_8_BOM);
    EXPECT_EQ(list.EOLCode(), nlLF);
    EXPECT_EQ(Items(list), (QStringList{u"line1\r\n"_qs, u"line2\r\n"_qs, kEnd}));

    list.LoadFromFile(dir + u"none.txt");
    // A missing file sets CharCode to cdNull and leaves a list holding just the end mark.
    EXPECT_EQ(list.CharCode(), cdNull);
    EXPECT_EQ(Items(list), QStringList{kEnd});

    TCharCode code = cdAuto;
    // The 10-byte limit is 3 signature bytes + "line1\n" (6) + 'l' (1).
    list.LoadFromFile(dir + u"m.txt", code, 10); // the signature counts
    EXPECT_EQ(Items(list), (QStringList{u"line1\r\n"_qs, u"l"_qs + kEnd}));
}

TEST(JUStrings, AttachAndDetachNeverEmptyAForeignList)
{
    TStringList foreign;
    foreign.append(u"kept"_qs, nullptr);
    foreign.CaseSensitive = true;
    // The list works directly on the foreign TStringList and takes its CaseSensitive. Detach
    // leaves the foreign items in place and gives the list an empty store, and Attach shows the
    // foreign items again.
    TJUStrings list(&foreign);
    EXPECT_TRUE(list.CaseSensitive());
    list.Add(u"more"_qs);
    EXPECT_EQ(foreign.count(), 2);
    list.Detach();
    EXPECT_EQ(foreign.count(), 2);
    EXPECT_EQ(list.Count(), 0);
    list.Add(u"own"_qs);
    list.Attach(&foreign);
    EXPECT_EQ(list.Get(0), u"kept");
}

TEST(JUStrings, LineMarkHelpers)
{
    // StripLineMarks removes a trailing CR LF or end mark, while StripLineMark removes only the
    // final character.
    EXPECT_EQ(StripLineMarks(u"ab\r\n"_qs), u"ab");
    EXPECT_EQ(StripLineMarks(u"ab"_qs + kEnd), u"ab");
    EXPECT_EQ(StripLineMarks(u"ab"_qs), u"ab");
    EXPECT_EQ(StripLineMark(u"ab\r\n"_qs), u"ab\r");
    // The end mark counts as a line mark, but a lone LF is no break mark.
    EXPECT_TRUE(HasLineMark(kEnd));
    EXPECT_FALSE(HasBreakMark(u"\n"));
}

} // namespace
