/*
 * Tests the backup list file. It is a text file with a version line, a record count, then one
 * fixed-length block of lines per record, loaded into and saved from the global DataRecList. The
 * tests check that a save reproduces a hand-written file byte for byte and keeps the previous file
 * as the .bak. A broken file must report a numbered step, be moved aside to ".broken", and then be
 * restored from the .bak or reset the settings. The tests also cover encodings, line ends,
 * upgrades of the two flag words by SettingsVersion, defaults for empty lines and flattened line
 * breaks.
 */
#include "settings/BackupListFile.h"

#include "platform/DateTimeNumber.h"
#include "settings/SettingsFilesSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cmath>

using namespace velv;
using namespace velv::test;

namespace {

// No body: the settings folder and global state come from SettingsFilesTest.
class BackupListFileTest : public SettingsFilesTest
{
};

TEST_F(BackupListFileTest, HandWrittenListLoadsEveryFieldAndSavesByteExact)
{
    // VELV_FIXTURES is the fixture folder. The same bytes are written as the list and compared
    // again after the save.
    const QByteArray fixture = ReadFile(QStringLiteral(VELV_FIXTURES "/settings/full_list.ini"));
    WriteFile(BackupListPath(), fixture);
    ScopedResponder responder;
    ASSERT_TRUE(LoadBackupList());
    // A good file loads without any message.
    EXPECT_TRUE(responder.texts().isEmpty());
    EXPECT_EQ(DataVersion, u"1.47");
    ASSERT_EQ(DataRecList.count(), 2);

    const TDataRec a = GetDataRec(0);
    EXPECT_EQ(a.BackUpName, u"Drawings");
    EXPECT_EQ(a.TagetDir, u"/home/ann/work/");
    EXPECT_EQ(a.OldCurDir, u"/home/ann/work/");
    EXPECT_EQ(a.CopyExt, u".dwg.dxf");
    EXPECT_EQ(a.MirrorPath, u"/media/ann/usb/mirror/");
    EXPECT_EQ(a.RejectPath, u"old|tmp");
    EXPECT_EQ(a.LastBackUp, u"2024年03月05日 14:30");
    EXPECT_EQ(a.SubcopyPath1_1, u"/home/ann/sync1a/");
    EXPECT_EQ(a.SubcopyPath1_2, u"/media/ann/usb/sync1b/");
    EXPECT_EQ(a.SubcopyPath2_1, u"/home/ann/sync2a/");
    EXPECT_EQ(a.SubcopyPath2_2, u"/media/ann/usb/sync2b/");
    EXPECT_EQ(a.SubcopyRejPath1, u"cache");
    EXPECT_EQ(a.SubcopyRejPath2, u"build");
    EXPECT_EQ(a.SubCopyExt1, u".txt");
    EXPECT_EQ(a.SubCopyExt2, u".sldprt");
    EXPECT_EQ(a.filttext[0][2], u".csv");
    EXPECT_EQ(a.filttext[3][1], u".pas");
    EXPECT_EQ(a.filttext[6][0], u".sldasm");
    EXPECT_EQ(a.AutodelDay, 30);
    EXPECT_EQ(a.SelectFileItem, 0);
    EXPECT_EQ(a.maxlistc, 500);
    EXPECT_EQ(a.LastBackUp2, 45356);
    EXPECT_EQ(a.RevisionPath, u"/media/ann/usb/revisions/");
    EXPECT_EQ(a.SycCopy1Name, u"図面同期");
    EXPECT_EQ(a.SycCopy2Name, u"Second sync");
    EXPECT_EQ(a.AllRejectPath, u".git|node");
    EXPECT_EQ(a.allSubcopyRejPath1, u".svn");
    EXPECT_EQ(a.allSubcopyRejPath2, u"obj");
    // LinkFlagsOf packs the link booleans into one word. The word is checked whole, then a few
    // booleans one by one.
    EXPECT_EQ(LinkFlagsOf(a), 0x3FFBFE);
    EXPECT_FALSE(a.OpenSycF_r);
    EXPECT_FALSE(a.subcopy1F);
    EXPECT_TRUE(a.subcopy2F);
    EXPECT_TRUE(a.TaskSycF_C2);
    EXPECT_EQ(OptionFlagsOf(a), 0x7FFCF);
    EXPECT_TRUE(a.AddcopyUpdateF);
    EXPECT_TRUE(a.SubFoldercopyF);
    EXPECT_EQ(a.ColumnWidth1, 300);
    EXPECT_EQ(a.ColumnWidth2, 180);
    EXPECT_EQ(a.ColumnWidth4, 120);
    // The file list is allocated but empty, because this file holds no file lists.
    EXPECT_TRUE(a.FileList && a.FileList->isEmpty());

    const TDataRec b = GetDataRec(1);
    EXPECT_EQ(b.BackUpName, u"設計 2");
    EXPECT_EQ(LinkFlagsOf(b), 0x401);
    EXPECT_TRUE(b.OpenSycF_r);
    EXPECT_FALSE(b.AllSycF_r);
    EXPECT_EQ(OptionFlagsOf(b), 0);
    EXPECT_FALSE(b.ExttaisyoF);
    EXPECT_EQ(b.filttext[0][0], QString());

    ASSERT_TRUE(SaveBackupList());
    EXPECT_EQ(ReadFile(BackupListPath()), fixture);
    // The .bak equals the fixture too, because the file the save replaced was the fixture itself.
    EXPECT_EQ(ReadFile(BackupListBakPath()), fixture);
}

TEST_F(BackupListFileTest, RecordWithEveryFieldSetComesBackExceptTheUnstoredOnes)
{
    // Each text field gets its own "値 n" value, so two fields swapped on load would show as a
    // mismatch.
    TDataRec rec;
    int n = 0;
    for (QString* text : {&rec.BackUpName,         &rec.TagetDir,        &rec.CopyExt,
                          &rec.RejectPath,         &rec.AllRejectPath,   &rec.MirrorPath,
                          &rec.RevisionPath,       &rec.LastBackUp,      &rec.SubcopyPath1_1,
                          &rec.SubcopyPath1_2,     &rec.SubcopyPath2_1,  &rec.SubcopyPath2_2,
                          &rec.SubcopyRejPath1,    &rec.SubcopyRejPath2, &rec.allSubcopyRejPath1,
                          &rec.allSubcopyRejPath2, &rec.SubCopyExt1,     &rec.SubCopyExt2,
                          &rec.SycCopy1Name,       &rec.SycCopy2Name})
        *text = QStringLiteral("値 %1").arg(++n);
    // OldCurDir differs from TagetDir to show that it is not stored: loading sets it from
    // TagetDir.
    rec.OldCurDir = QStringLiteral("/elsewhere/");
    for (auto& row : rec.filttext)
        for (QString& fragment : row)
            fragment = QStringLiteral(".f%1").arg(++n);
    SetLinkFlags(rec, 0x2AAAAA);
    SetOptionFlags(rec, 0x5554D);
    // These three fields are not stored, so they must come back as false and 0.
    rec.DontNewWriteF_C1 = rec.DontNewWriteF_C2 = true;
    rec.AutodelDay = 3;
    rec.LastBackUp2 = 45001;
    rec.SelectFileItem = 7;
    rec.maxlistc = 999;
    rec.ColumnWidth1 = 301;
    rec.ColumnWidth2 = 202;
    rec.ColumnWidth4 = 103;
    DataRecList.insert(0, rec);
    // The lines taken before the save are compared with the lines after a reload, so every stored
    // field must survive the trip.
    const QStringList saved = BackupListLines();
    ASSERT_TRUE(SaveBackupList());

    ResetState();
    ASSERT_TRUE(LoadBackupList());
    ASSERT_EQ(DataRecList.count(), 1);
    EXPECT_EQ(BackupListLines(), saved);
    const TDataRec back = GetDataRec(0);
    EXPECT_EQ(back.OldCurDir, rec.TagetDir);
    EXPECT_FALSE(back.DontNewWriteF_C1);
    EXPECT_FALSE(back.DontNewWriteF_C2);
    EXPECT_EQ(back.SelectFileItem, 0);
    // ColumnWidth4 is stored and comes back unchanged.
    EXPECT_EQ(back.ColumnWidth4, 103);
}

struct BadFile
{
    const char* what;
    QByteArray content;
    // Messages expected before the two that every failed load ends with: the missing-list text and
    // the reset text.
    QStringList texts; // before the recovery messages
};

TEST_F(BackupListFileTest, MalformedListsReportTheirStepAndRecover)
{
    // The truncated block keeps only its first 30 lines. noLastWidth drops only the final width
    // line.
    QStringList truncated = BlockLines();
    truncated.resize(30);
    QStringList noLastWidth = BlockLines();
    noLastWidth.removeLast();
    // A step code is appended to kLoadErrorText. In these cases, block lines that are short or not
    // numeric give 004, and the link, option and width words give 005.
    const QString step4 = kLoadErrorText + u"004";
    const QString step5 = kLoadErrorText + u"005";
    // A zero count, an empty file and a bare byte-order mark give no step message, only the
    // missing and reset messages. A good block followed by a broken one still loads no records at
    // all.
    const QList<BadFile> cases = {
        {"count not a number", ListFile({BlockLines()}, QStringLiteral("one")), {kCountBrokenText}},
        {"count line missing",
         QByteArray("\xEF\xBB\xBF"
                    "1.47\r\n"),
         {kCountBrokenText}},
        {"count zero", ListFile({BlockLines()}, QStringLiteral("0")), {}},
        {"empty file", QByteArray(), {}},
        {"byte-order mark only", QByteArray("\xEF\xBB\xBF"), {}},
        {"truncated block", ListFile({truncated}), {step4}},
        {"count beyond the blocks", ListFile({BlockLines()}, QStringLiteral("3")), {step4}},
        {"missing width line", ListFile({noLastWidth}), {step4}},
        {"keeping period no number",
         ListFile({BlockLines({{25, QStringLiteral("14d")}})}),
         {step4}},
        {"list size no number", ListFile({BlockLines({{27, QStringLiteral("x")}})}), {step4}},
        {"bad link word", ListFile({BlockLines({{46, QStringLiteral("$fffg")}})}), {step5}},
        {"empty link word", ListFile({BlockLines({{46, QString()}})}), {step5}},
        {"bad option word", ListFile({BlockLines({{47, QStringLiteral("1 2")}})}), {step5}},
        {"bad width", ListFile({BlockLines({{49, QStringLiteral("wide")}})}), {step5}},
        {"good block then a broken one",
         ListFile({BlockLines(), BlockLines({{48, QStringLiteral("9999999999")}})}),
         {step5}},
        {"random bytes", QByteArray::fromHex("8f00ff13a7c4e2d0019b7f3c5a"), {kCountBrokenText}},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's SetUp runs again, so each case starts as a fresh test would.
        SetUp();
        // A settings file is written so that its removal on reset can be checked.
        WriteFile(SettingsIniPath, "[System]\nConfig1=20416\n");
        WriteFile(BackupListPath(), c.content);
        ScopedResponder responder;
        EXPECT_FALSE(LoadBackupList());
        EXPECT_EQ(responder.texts(), (c.texts + QStringList{kMissingText, kResetText}));
        EXPECT_EQ(DataRecList.count(), 0);
        EXPECT_TRUE(EndWithoutSavingF);
        // With no .bak, the reset removes both the settings file and the list.
        EXPECT_FALSE(QFileInfo::exists(SettingsIniPath));
        EXPECT_FALSE(QFileInfo::exists(BackupListPath()));
        // The unreadable list is kept aside rather than destroyed.
        EXPECT_EQ(ReadFile(BackupListPath() + u".broken"), c.content);
    }
}

TEST_F(BackupListFileTest, UnreadableListReportsStepOne)
{
    // A folder at the list's path cannot be opened as a file, which is step 001.
    QDir().mkpath(BackupListPath());
    ScopedResponder responder;
    EXPECT_FALSE(LoadBackupList());
    EXPECT_EQ(responder.texts().value(0), kLoadErrorText + u"001");
}

TEST_F(BackupListFileTest, CorruptListWithGoodBackupRestoresIt)
{
    const QByteArray good = ListFile({BlockLines({{1, QStringLiteral("Kept")}})});
    WriteFile(BackupListBakPath(), good);
    WriteFile(BackupListPath(), ListFile({BlockLines({{46, QStringLiteral("??")}})}));
    WriteFile(SettingsIniPath, "[System]\nConfig1=20416\n");
    ScopedResponder responder;
    EXPECT_FALSE(LoadBackupList());
    EXPECT_EQ(responder.texts(),
              (QStringList{kLoadErrorText + u"005", kMissingText, kRestoredText}));
    EXPECT_TRUE(EndWithoutSavingF);
    EXPECT_EQ(ReadFile(BackupListPath()), good);
    // The .bak itself becomes the list, so no separate .bak remains.
    EXPECT_FALSE(QFileInfo::exists(BackupListBakPath()));
    EXPECT_TRUE(QFileInfo::exists(SettingsIniPath));
    // Ending without saving means no save can overwrite the restored list.
    EXPECT_FALSE(SaveBackupList());
    EXPECT_EQ(ReadFile(BackupListPath()), good);

    // The next start reads the restored generation.
    ResetState();
    ASSERT_TRUE(LoadBackupList());
    EXPECT_EQ(GetDataRec(0).BackUpName, u"Kept");
}

TEST_F(BackupListFileTest, BackupThatCannotTakeTheListsPlaceResetsTheSettings)
{
    // Folders where files are expected: the list can neither be read nor moved away.
    QDir().mkpath(BackupListPath() + u"/inside");
    QDir().mkpath(BackupListPath() + u".broken/inside");
    WriteFile(BackupListBakPath(), ListFile({BlockLines()}));
    WriteFile(SettingsIniPath, "[System]\nConfig1=20416\n");
    ScopedResponder responder;
    EXPECT_FALSE(LoadBackupList());
    EXPECT_EQ(responder.texts(),
              (QStringList{kLoadErrorText + u"001", kMissingText,
                           u"ﾊﾞｯｸｱｯﾌﾟの設定の復元に失敗しました。設定を初期化します。\r"
                           u"Velvaneを再起動してください。"_qs}));
    EXPECT_FALSE(QFileInfo::exists(SettingsIniPath));
    EXPECT_TRUE(EndWithoutSavingF);
}

TEST_F(BackupListFileTest, MissingListWithoutBackupResetsTheSettings)
{
    // With no list and no .bak, the load reports missing and then reset.
    WriteFile(SettingsIniPath, "[System]\nConfig1=20416\n");
    ScopedResponder responder;
    EXPECT_FALSE(LoadBackupList());
    EXPECT_EQ(responder.texts(), (QStringList{kMissingText, kResetText}));
    EXPECT_FALSE(QFileInfo::exists(SettingsIniPath));
    EXPECT_TRUE(EndWithoutSavingF);
}

TEST_F(BackupListFileTest, EncodingsAndLineEndsAllRead)
{
    // A version line, a count of 1 and one block whose name mixes kanji and half-width kana, so a
    // wrong decoding would change the name.
    const QString text = (QStringList{QStringLiteral("1.47"), QStringLiteral("1")} +
                          BlockLines({{1, QStringLiteral("設計ﾃﾞｰﾀ")}}))
                             .join(u"\r\n");
    auto encoded = [&text](QStringConverter::Encoding encoding) {
        return QByteArray(QStringEncoder(encoding, QStringConverter::Flag::WriteBom)(text));
    };
    // Shift_JIS bytes without a BOM: the loader must tell them from UTF-8 without any mark.
    QStringEncoder sjis("Shift_JIS");
    const QList<std::pair<const char*, QByteArray>> files = {
        {"UTF-8 with BOM", encoded(QStringConverter::Utf8)},
        {"UTF-8 without BOM", text.toUtf8()},
        {"UTF-16 LE", encoded(QStringConverter::Utf16LE)},
        {"UTF-16 BE", encoded(QStringConverter::Utf16BE)},
        {"CP932 without BOM", QByteArray(sjis(text))},
        {"LF only", QString(text).replace(u"\r\n"_qs, u"\n"_qs).toUtf8()},
        {"CR only", QString(text).replace(u"\r\n"_qs, u"\r"_qs).toUtf8()},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        // State is reset before each file, so a record left by the previous encoding cannot pass
        // the check.
        ResetState();
        WriteFile(BackupListPath(), bytes);
        ScopedResponder responder;
        ASSERT_TRUE(LoadBackupList());
        EXPECT_TRUE(responder.texts().isEmpty());
        EXPECT_EQ(GetDataRec(0).BackUpName, u"設計ﾃﾞｰﾀ");
    }
}

struct Migration
{
    int version;
    const char16_t* line46;
    const char16_t* line47;
    int links;
    int options;
};

TEST_F(BackupListFileTest, OldVersionsAreUpgraded)
{
    // "$" marks hex and plain digits are decimal: "$200" and "512" are both 0x200. Under 1261 or
    // 0, an empty link word becomes 0xFFFFF and 0x68000 is added to the options, so "$200" gives
    // 0x68200. Under 1271 nothing is added. Under 1400, "$7ffff" loads as 0x7FFCF, the same word
    // as in the fixture.
    const Migration cases[] = {
        {1261, u"", u"0", 0xFFFFF, 0x68000},
        {1261, u"3", u"$200", 3, 0x68200},
        {1271, u"", u"0", 0xFFFFF, 0},
        {1271, u"5", u"512", 5, 0x200},
        {1400, u"$fffff", u"0", 0xFFFFF, 0},
        {0, u"", u"0", 0xFFFFF, 0x68000},
        {1400, u"$3FFFFF", u"$7ffff", 0x3FFFFF, 0x7FFCF},
    };
    for (const Migration& c : cases) {
        SCOPED_TRACE(c.version);
        ResetState();
        SystemSettings.SettingsVersion = c.version;
        WriteFile(BackupListPath(), ListFile({BlockLines({{46, QString::fromUtf16(c.line46)},
                                                          {47, QString::fromUtf16(c.line47)}})}));
        ScopedResponder responder;
        ASSERT_TRUE(LoadBackupList());
        const TDataRec rec = GetDataRec(0);
        EXPECT_EQ(LinkFlagsOf(rec), c.links);
        EXPECT_EQ(OptionFlagsOf(rec), c.options);
    }
    // "$fffff": everything but the scheduled-task linkage of both sync copies.
    const TDataRec rec = [] {
        TDataRec r;
        SetLinkFlags(r, 0xFFFFF);
        return r;
    }();
    EXPECT_TRUE(rec.TaskSycF_m && rec.TaskSycF_r && rec.CloseSycF_C2 && rec.subcopy1F);
    EXPECT_FALSE(rec.TaskSycF_C1 || rec.TaskSycF_C2);
}

TEST_F(BackupListFileTest, OldListWithoutOptionWordFailsAtItsUpgrade)
{
    // Version 1200 with an empty option line fails at step 004, during the upgrade.
    SystemSettings.SettingsVersion = 1200;
    WriteFile(BackupListPath(), ListFile({BlockLines({{47, QString()}})}));
    ScopedResponder responder;
    EXPECT_FALSE(LoadBackupList());
    EXPECT_EQ(responder.texts().value(0), kLoadErrorText + u"004");
}

TEST_F(BackupListFileTest, EmptyLinesTakeTheirDefaults)
{
    // Runs at horizontal scales 1.0 and 1.5. Defaults are scaled in memory, while the saved widths
    // below stay unscaled.
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        ResetState();
        SetDpiScale({scale, 1.0});
        // The block lines left empty: 27, 28, 30 and 48 to 50.
        const std::map<int, QString> empty = {{27, {}}, {28, {}}, {30, {}},
                                              {48, {}}, {49, {}}, {50, {}}};
        WriteFile(BackupListPath(), ListFile({BlockLines(empty), BlockLines(empty)}));
        ScopedResponder responder;
        // The current date-time number, rounded. The loaded LastBackUp2 may be this or one more,
        // which allows for the day changing during the load.
        const int before =
            static_cast<int>(std::nearbyint(ToDateTimeNumber(QDateTime::currentDateTime())));
        ASSERT_TRUE(LoadBackupList());
        for (int i = 0; i < 2; ++i) {
            const TDataRec rec = GetDataRec(i);
            // At 1.5 the default widths 250, 200 and 150 become 375, 300 and 225.
            EXPECT_EQ(rec.ColumnWidth1, qRound(250 * scale));
            EXPECT_EQ(rec.ColumnWidth2, qRound(200 * scale));
            EXPECT_EQ(rec.ColumnWidth4, qRound(150 * scale));
            EXPECT_EQ(rec.maxlistc, 200);
            EXPECT_GE(rec.LastBackUp2, before);
            EXPECT_LE(rec.LastBackUp2, before + 1);
            // An empty revision path takes the block's target folder.
            EXPECT_EQ(rec.RevisionPath, u"/home/ann/work/");
        }
        ASSERT_TRUE(SaveBackupList());
        for (int i = 0; i < 2; ++i) {
            const QStringList widths = BackupListLines().mid(1 + i * kRecordLines + 48, 3);
            EXPECT_EQ(widths, (QStringList{u"250"_qs, u"200"_qs, u"150"_qs}));
        }
    }
}

TEST_F(BackupListFileTest, FilterRowsSplitAndJoinWithBothBars)
{
    WriteFile(BackupListPath(), ListFile({BlockLines({{15, QStringLiteral(".dwg")},
                                                      {16, QStringLiteral("a|b|c|d")},
                                                      {17, QStringLiteral("|x")}})}));
    ScopedResponder responder;
    ASSERT_TRUE(LoadBackupList());
    const Tfilttext f = GetDataRec(0).filttext;
    // Each row splits on "|" into three parts: "a|b|c|d" keeps only a, b and c, and "|x" gives
    // empty, x, empty. A save always writes both bars, so the untouched row 18 becomes "||".
    EXPECT_EQ(f[0], (std::array<QString, 3>{u".dwg"_qs, {}, {}}));
    EXPECT_EQ(f[1], (std::array<QString, 3>{u"a"_qs, u"b"_qs, u"c"_qs}));
    EXPECT_EQ(f[2], (std::array<QString, 3>{QString(), u"x"_qs, QString()}));
    const QStringList lines = BackupListLines();
    EXPECT_EQ(lines.at(1 + 15), u".dwg||");
    EXPECT_EQ(lines.at(1 + 16), u"a|b|c");
    EXPECT_EQ(lines.at(1 + 17), u"|x|");
    EXPECT_EQ(lines.at(1 + 18), u"||");
}

TEST_F(BackupListFileTest, EachSaveKeepsThePreviousOneAsBackup)
{
    NewDataRec(0, QStringLiteral("First"));
    // The first save has no earlier file to keep, so no .bak appears.
    ASSERT_TRUE(SaveBackupList());
    EXPECT_FALSE(QFileInfo::exists(BackupListBakPath()));
    const QByteArray first = ReadFile(BackupListPath());

    DataRecList.update(0, [&](TDataRec& r) { r.BackUpName = QStringLiteral("Second"); });
    ASSERT_TRUE(SaveBackupList());
    // The second save moves the first file to the .bak.
    EXPECT_EQ(ReadFile(BackupListBakPath()), first);
    EXPECT_TRUE(ReadFile(BackupListPath()).contains("Second"));
    // A save writes a UTF-8 BOM, the version, the count and CR LF line ends.
    EXPECT_TRUE(ReadFile(BackupListPath())
                    .startsWith("\xEF\xBB\xBF"
                                "1.47\r\n1\r\nSecond\r\n"));
}

TEST_F(BackupListFileTest, LineBreaksInsideValuesCannotShiftTheLayout)
{
    NewDataRec(0, QStringLiteral("two\r\nlines"));
    DataRecList.update(0, [&](TDataRec& r) { r.filttext[0][0] = QStringLiteral(".a\n.b"); });
    ASSERT_TRUE(SaveBackupList());
    ResetState();
    ScopedResponder responder;
    ASSERT_TRUE(LoadBackupList());
    // Each line break character becomes one space: "two\r\nlines" reads back as "two  lines" and
    // ".a\n.b" as ".a .b". The block's line count therefore stays fixed.
    EXPECT_EQ(GetDataRec(0).BackUpName, u"two  lines");
    EXPECT_EQ(GetDataRec(0).filttext[0][0], u".a .b");
}

// A full file system, produced for real on a small tmpfs (needs root).
TEST_F(BackupListFileTest, FailedWriteKeepsTheListAndItsBackup)
{
    const QString mountPoint = MakeTempDir(QStringLiteral("small"));
    // A 64 KiB tmpfs. The test is skipped when mounting fails.
    if (QProcess::execute(QStringLiteral("mount"), {u"-t"_qs, u"tmpfs"_qs, u"-o"_qs, u"size=64k"_qs,
                                                    u"tmpfs"_qs, mountPoint}) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // The destructor unmounts on every exit from the test, failed assertions included.
    struct Unmount
    {
        QString at;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {at}); }
    } unmount{mountPoint};

    // Settings move onto the small file system.
    SettingsDir = mountPoint;
    NewDataRec(0, QStringLiteral("Old"));
    ASSERT_TRUE(SaveBackupList());
    DataRecList.update(0, [&](TDataRec& r) { r.BackUpName = QStringLiteral("Older"); });
    // Two saves, so both the list and its .bak exist before the disk fills.
    ASSERT_TRUE(SaveBackupList());
    const QByteArray current = ReadFile(BackupListPath());
    const QByteArray previous = ReadFile(BackupListBakPath());
    // 128 KiB cannot fit in 64 KiB, so the write stops when the space runs out and leaves the file
    // system full.
    WriteFile(mountPoint + u"filler", QByteArray(128 * 1024, 'x')); // fills what is left

    // Small and large lists alike: a small one fails only when its buffer would be flushed.
    for (const QString& name : {u"Newest"_qs, QString(20000, u'N')}) {
        DataRecList.update(0, [&](TDataRec& r) { r.BackUpName = name; });
        ScopedResponder responder;
        EXPECT_FALSE(SaveBackupList());
        EXPECT_EQ(responder.texts().value(0), u"Error:MA003"); // the file lists may fail too
        EXPECT_EQ(ReadFile(BackupListPath()), current);
        const QByteArray bak = ReadFile(BackupListBakPath());
        // The .bak may already have been rotated before the write failed, but the list itself must
        // still hold the last good save.
        EXPECT_TRUE(bak == previous || bak == current);
    }
}

} // namespace
