/*
 * Tests the file-list actions against real temporary folders: free copy names, renaming with
 * refusals and an exe question, pasting into a folder with overwrite questions, opening through a
 * fake desktop opener, reading dropped and clipboard file lists, and finding a program's folder. A
 * ScopedResponder answers each question from its queue and records what was shown, so each test
 * checks both the files left on disk and the exact texts. Cases that need a full disk or a
 * short-reading file are skipped where these cannot be set up.
 */
#include "engine/FileActions.h"

#include "common/TestSupport.h"
#include "engine/ProgramSearch.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace velv {
namespace {

using test::MakeTempDir;
using test::ReadFile;
using test::ScopedFakeOpener;
using test::ScopedResponder;
using test::WriteFile;

// Files only, hidden ones included, sorted; folders are left out, so a one-name result means no
// other file, temporary or not, was left.
QStringList Names(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(UniqueCopyName, CountsOnPastTakenNames)
{
    const struct
    {
        QStringList existing;
        const char16_t* name;
        const char16_t* expected;
    } cases[] = {
        {{}, u"a.txt", u"a.txt"},
        {{u"a.txt"_qs}, u"a.txt", u"a_(001).txt"},
        {{u"a.txt"_qs, u"a_(001).txt"_qs}, u"a.txt", u"a_(002).txt"},
        {{u"a_(009).txt"_qs}, u"a_(009).txt", u"a_(010).txt"},
        {{u"a_(x).txt"_qs}, u"a_(x).txt", u"a_(001).txt"},
        {{u"a.tar.gz"_qs}, u"a.tar.gz", u"a.tar_(001).gz"},
        // Without an extension the number closes the name; it must still count on.
        {{u"notes"_qs, u"notes_(001)"_qs}, u"notes", u"notes_(002)"},
        {{u".cfg"_qs}, u".cfg", u".cfg_(001)"},
        {{u"A.TXT"_qs}, u"a.txt", u"a.txt"}, // the file system tells case apart
    };
    for (const auto& c : cases) {
        const QString dir = MakeTempDir(u"unique"_qs);
        for (const QString& name : c.existing)
            WriteFile(dir + name, "x");
        EXPECT_EQ(UniqueCopyName(dir, QString::fromUtf16(c.name)), QString::fromUtf16(c.expected))
            << c.existing.join(u',').toStdString();
    }
}

// A free new name is used as given, a taken one gets the next number, a change of case alone goes
// through, and the same name changes nothing; none of them shows a message.
TEST(RenameFile, NewNamesAndTakenNames)
{
    const struct
    {
        QStringList existing;
        const char16_t* newname;
        const char16_t* result;
        QStringList after;
    } cases[] = {
        {{u"a.txt"_qs}, u"b.txt", u"b.txt", {u"b.txt"_qs}},
        {{u"a.txt"_qs, u"b.txt"_qs}, u"b.txt", u"b_(001).txt", {u"b.txt"_qs, u"b_(001).txt"_qs}},
        {{u"a.txt"_qs}, u"A.TXT", u"A.TXT", {u"A.TXT"_qs}},
        // Another file under the new spelling is never replaced.
        {{u"a.txt"_qs, u"A.TXT"_qs}, u"A.TXT", u"A_(001).TXT", {u"A.TXT"_qs, u"A_(001).TXT"_qs}},
        {{u"a.txt"_qs}, u"a.txt", u"a.txt", {u"a.txt"_qs}},
    };
    for (const auto& c : cases) {
        const QString dir = MakeTempDir(u"rename"_qs);
        for (const QString& name : c.existing)
            WriteFile(dir + name, name.toUtf8());
        ScopedResponder responder;
        const QString newname = QString::fromUtf16(c.newname);
        EXPECT_EQ(RenameFile(newname, dir, u"a.txt"_qs), QString::fromUtf16(c.result))
            << newname.toStdString();
        EXPECT_EQ(Names(dir), c.after) << newname.toStdString();
        EXPECT_TRUE(responder.texts().isEmpty());
        // The renamed file keeps its content; the other file keeps its own.
        EXPECT_EQ(ReadFile(dir + QString::fromUtf16(c.result)), "a.txt");
    }
}

// Each refused name leaves the old name as the result, exactly one message, and the folder as it
// was.
TEST(RenameFile, RefusedNamesKeepTheFile)
{
    const struct
    {
        const char16_t* newname;
        const char16_t* message;
    } cases[] = {
        {u"", u"名前が空です。"},
        {u"sub/b.txt", u"ﾌｧｲﾙ名に / や改行などの制御ｺｰﾄﾞは使えません。"},
        {u"b\nc.txt", u"ﾌｧｲﾙ名に / や改行などの制御ｺｰﾄﾞは使えません。"},
        {u"..", u"..はﾌｧｲﾙ名として使えません。"},
    };
    for (const auto& c : cases) {
        const QString dir = MakeTempDir(u"refuse"_qs);
        WriteFile(dir + u"a.txt", "a");
        ScopedResponder responder;
        EXPECT_EQ(RenameFile(QString::fromUtf16(c.newname), dir, u"a.txt"_qs), u"a.txt");
        EXPECT_EQ(responder.texts(), QStringList{QString::fromUtf16(c.message)});
        EXPECT_EQ(Names(dir), QStringList{u"a.txt"_qs});
    }
}

// An .exe name asks Yes/No before the rename; No keeps the old name, Yes renames. A source that is
// gone returns its own name and a failure message.
TEST(RenameFile, ExeAsksFirstAndAMissingFileFails)
{
    const QString dir = MakeTempDir(u"exe"_qs);
    WriteFile(dir + u"a.txt", "a");
    {
        ScopedResponder responder({Answer::No});
        EXPECT_EQ(RenameFile(u"x.EXE"_qs, dir, u"a.txt"_qs), u"a.txt");
        ASSERT_EQ(responder.requests().size(), 1);
        EXPECT_TRUE(responder.texts().first().startsWith(u"このﾌｧｲﾙをﾘﾈｰﾑすると"));
        EXPECT_EQ(responder.requests().first().buttons, Buttons::YesNo);
    }
    {
        ScopedResponder responder({Answer::Yes});
        EXPECT_EQ(RenameFile(u"x.exe"_qs, dir, u"a.txt"_qs), u"x.exe");
        EXPECT_EQ(Names(dir), QStringList{u"x.exe"_qs});
    }
    ScopedResponder responder;
    EXPECT_EQ(RenameFile(u"c.txt"_qs, dir, u"gone.txt"_qs), u"gone.txt");
    EXPECT_EQ(responder.texts(), QStringList{u"ﾘﾈｰﾑに失敗しました。"_qs});
}

// Sources writes each name into src with content "new <name>" and returns the paths; Paste copies
// them into dst with reporting on and records each destination relative to dst, starred when a
// file stood there before.
struct PasteFixture : ::testing::Test
{
    QString src = MakeTempDir(u"src"_qs);
    QString dst = MakeTempDir(u"dst"_qs);
    QStringList copied;

    QStringList Sources(const QStringList& names)
    {
        QStringList paths;
        for (const QString& n : names) {
            WriteFile(src + n, "new " + n.toUtf8());
            paths << src + n;
        }
        return paths;
    }
    PasteOutcome Paste(const QStringList& sources, bool report = true)
    {
        return CopyFilesIntoFolder(sources, dst, report, [this](const QString& d, bool existed) {
            copied << d.mid(dst.size()) + (existed ? u"*" : u"");
        });
    }
};

// Pasted twice onto one existing file: each pass asks one Yes/No question, but only the Yes pass
// copies, so the starred name appears once and the new content stays.
TEST_F(PasteFixture, OneExistingFileAsksYesNo)
{
    WriteFile(dst + u"a.txt", "old");
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        ScopedResponder responder({answer});
        Paste(Sources({u"a.txt"_qs}));
        ASSERT_EQ(responder.requests().size(), 1);
        EXPECT_EQ(responder.requests().first().buttons, Buttons::YesNo);
        EXPECT_EQ(responder.texts().first(), u"a.txt\rと同名のﾌｧｲﾙが存在します。上書きしますか？");
    }
    EXPECT_EQ(copied, QStringList{u"a.txt*"_qs});
    EXPECT_EQ(ReadFile(dst + u"a.txt"), "new a.txt");
}

// With two clashes among three files the first question offers All; answering it copies c.txt over
// its old file without asking, and b.txt, which clashed with nothing, is recorded unstarred.
TEST_F(PasteFixture, AllAfterTheFirstQuestionCopiesTheRestWithoutAsking)
{
    WriteFile(dst + u"a.txt", "old");
    WriteFile(dst + u"c.txt", "old");
    ScopedResponder responder({Answer::All});
    const PasteOutcome out = Paste(Sources({u"a.txt"_qs, u"b.txt"_qs, u"c.txt"_qs}));
    EXPECT_EQ(responder.requests().size(), 1);
    EXPECT_EQ(responder.requests().first().buttons, Buttons::YesNoAll);
    EXPECT_EQ(out.copied, 3);
    EXPECT_EQ(copied, (QStringList{u"a.txt*"_qs, u"b.txt"_qs, u"c.txt*"_qs}));
    EXPECT_EQ(ReadFile(dst + u"c.txt"), "new c.txt");
}

// No skips a.txt, and closing the question at b.txt ends the paste, so c.txt, which had no clash,
// is never copied either.
TEST_F(PasteFixture, NoSkipsOneAndAClosedQuestionEndsThePaste)
{
    WriteFile(dst + u"a.txt", "old");
    WriteFile(dst + u"b.txt", "old");
    ScopedResponder responder({Answer::No, Answer::Cancel});
    const PasteOutcome out = Paste(Sources({u"a.txt"_qs, u"b.txt"_qs, u"c.txt"_qs}));
    EXPECT_TRUE(out.ended);
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_EQ(ReadFile(dst + u"a.txt"), "old");
    EXPECT_FALSE(QFile::exists(dst + u"c.txt"));
}

// A file pasted onto itself only counts as sameFile, silently; a missing source counts as failed
// and a folder in folders, each with its own message in source order, and nothing reaches dst.
TEST_F(PasteFixture, TheFileItselfMissingSourcesAndFoldersAreNotCopied)
{
    const QStringList sources = Sources({u"a.txt"_qs});
    QDir().mkpath(src + u"folder");
    ScopedResponder responder;
    const PasteOutcome self = CopyFilesIntoFolder(sources, src, true, {});
    EXPECT_EQ(self.sameFile, 1);
    EXPECT_TRUE(responder.texts().isEmpty());
    EXPECT_EQ(Names(src), QStringList{u"a.txt"_qs});

    const PasteOutcome out = Paste({src + u"gone.txt", src + u"folder"});
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.folders, 1);
    EXPECT_EQ(responder.texts(), (QStringList{src + u"gone.txt\rが存在しません。",
                                              src + u"folder\rはﾌｫﾙﾀﾞのため、ｺﾋﾟｰできません。"}));
    EXPECT_TRUE(Names(dst).isEmpty());
}

TEST_F(PasteFixture, AFailedCopyLeavesTheOldFileWhole)
{
    // dst becomes a 64 KiB tmpfs, too small for the 256 KiB source, so the copy fails part way.
    test::ScopedTmpfs disk(dst, "size=64k");
    if (!disk.mounted()) GTEST_SKIP() << disk.error();
    WriteFile(dst + u"big.bin", "old content");
    WriteFile(src + u"big.bin", QByteArray(256 * 1024, 'x'));
    ScopedResponder responder({Answer::Yes});
    const PasteOutcome out = Paste({src + u"big.bin"});
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(
        responder.texts().last(),
        u"big.bin\rのｺﾋﾟｰに失敗しました。ﾌｧｲﾙが使用中か、ﾃﾞｨｽｸの空きが足りない可能性があります。");
    EXPECT_EQ(ReadFile(dst + u"big.bin"), "old content");
    EXPECT_EQ(Names(dst), QStringList{u"big.bin"_qs}); // no temporary file left behind
}

// A source whose reads end before its size (a share that went away mid-copy) fails like a
// full disk: said, and the file it was to replace stays as it was.
TEST_F(PasteFixture, ASourceThatReadsShortLeavesTheOldFileWhole)
{
    // Empty when this machine has no such sysfs file.
    const QString source = test::ReadLessFile();
    if (source.isEmpty()) GTEST_SKIP() << "no sysfs file that reads shorter than its size";
    const QString name = source.mid(source.lastIndexOf(u'/') + 1);
    WriteFile(dst + name, "old content");
    ScopedResponder responder({Answer::Yes});
    const PasteOutcome out = Paste({source});
    EXPECT_EQ(out.failed, 1);
    EXPECT_EQ(out.copied, 0);
    EXPECT_EQ(
        responder.texts().last(),
        name + u"\rのｺﾋﾟｰに失敗しました。ﾌｧｲﾙが使用中か、ﾃﾞｨｽｸの空きが足りない可能性があります。");
    EXPECT_EQ(ReadFile(dst + name), "old content");
    EXPECT_EQ(Names(dst), QStringList{name});
}

// With the first bool set, existing files open, missing ones are named in a message, and the list
// is trimmed once, given one entry per opened file named relative to the list folder, and
// refreshed once. The result is true in the calls that change the list.
TEST(OpenFile, OpensThroughTheDesktopAndListsWhatOpened)
{
    const QString dir = MakeTempDir(u"open"_qs);
    WriteFile(dir + u"sub/a b.txt", "12345");
    ScopedFakeOpener opener;
    ScopedResponder responder;
    QList<TFileEntry> added;
    int trims = 0, refreshes = 0;
    const TFileListAccess list{dir, [&] { ++trims; }, [&](const TFileEntry& e) { added << e; },
                               [&] { ++refreshes; }};
    const QDateTime before = QDateTime::currentDateTime();

    EXPECT_TRUE(OpenFile({dir + u"sub/a b.txt", dir + u"gone.txt"}, true, false, list));
    EXPECT_EQ(opener.opened(), QStringList{dir + u"sub/a b.txt"});
    EXPECT_EQ(responder.texts(), QStringList{dir + u"gone.txt\rが存在しません。"});
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0].Name, u"sub/a b.txt");
    EXPECT_EQ(added[0].Size, 5);
    EXPECT_GE(added[0].Time, before);
    EXPECT_EQ(trims, 1);
    EXPECT_EQ(refreshes, 1);

    // Without the list change the file opens and the list stays.
    EXPECT_FALSE(OpenFile({dir + u"sub/a b.txt"}, false, false, list));
    EXPECT_EQ(opener.opened().size(), 2);
    EXPECT_EQ(added.size(), 1);
    EXPECT_EQ(refreshes, 1);
    // Only adding opens nothing.
    EXPECT_TRUE(OpenFile({dir + u"sub/a b.txt"}, true, true, list));
    EXPECT_EQ(opener.opened().size(), 2);
}

TEST(OpenFile, NoAssociatedApplicationIsSaid)
{
    const QString dir = MakeTempDir(u"noapp"_qs);
    WriteFile(dir + u"a.xyz", "x");
    ScopedFakeOpener opener(3);
    ScopedResponder responder;
    // Opening fails with this opener: OpenFile returns false and one message names the file.
    EXPECT_FALSE(OpenFile({dir + u"a.xyz"}, true, false, {}));
    EXPECT_EQ(
        responder.texts(),
        QStringList{dir +
                    u"a.xyz\rは関連づけされていないか、\r指定したｱﾌﾟﾘｹｰｼｮﾝで開けませんでした。"});
}

// Only local-file URLs are taken, in drop order, and they replace the list; data without URLs
// returns false yet still leaves the list emptied.
TEST(DropFilesToList, LocalFilesInOrder)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(u"/w/a.txt"_qs), QUrl(u"https://example.org/x"_qs),
                  QUrl::fromLocalFile(u"/w/b c.txt"_qs)});
    QStringList list{u"old"_qs};
    EXPECT_TRUE(DropFilesToList(&data, list));
    EXPECT_EQ(list, (QStringList{u"/w/a.txt"_qs, u"/w/b c.txt"_qs}));
    QMimeData text;
    text.setText(u"plain"_qs);
    EXPECT_FALSE(DropFilesToList(&text, list));
    EXPECT_TRUE(list.isEmpty());
}

// What a file manager writes and what it reads back: names with blanks, "%" and Japanese
// survive the URIs, and a "cut" offers its files for a copy like a "copy" does.
TEST(CopiedFiles, RoundTripAndWhatFileManagersOffer)
{
    const QStringList paths{u"/w/図面 1.dwg"_qs, u"/w/100%.txt"_qs};
    // The test owns the returned object. The gnome list starts with "copy", and the URIs carry
    // blanks, "%" and non-ASCII characters percent-encoded.
    std::unique_ptr<QMimeData> ours(CopiedFilesMimeData(paths));
    EXPECT_EQ(ours->data(u"x-special/gnome-copied-files"_qs),
              "copy\nfile:///w/%E5%9B%B3%E9%9D%A2%201.dwg\nfile:///w/100%25.txt");
    EXPECT_EQ(ours->urls(),
              (QList<QUrl>{QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1])}));
    EXPECT_TRUE(OffersCopiedFiles(ours.get()));
    EXPECT_EQ(CopiedFilesOf(ours.get()), paths);

    const struct
    {
        const char* what;
        QByteArray copiedFiles; // empty: not offered
        QList<QUrl> urls;
        QStringList files;
    } cases[] = {
        {"cut in a file manager", "cut\nfile:///w/a.txt\n", {}, {u"/w/a.txt"_qs}},
        {"URI list only", {}, {QUrl::fromLocalFile(u"/w/b.txt"_qs)}, {u"/w/b.txt"_qs}},
        {"no local file", "copy\nsftp://host/c.txt", {QUrl(u"https://example.org/"_qs)}, {}},
    };
    // A cut is read like a copy, a URI list alone suffices, and non-local URIs still count as
    // offered but yield no files.
    for (const auto& c : cases) {
        QMimeData data;
        if (!c.copiedFiles.isEmpty())
            data.setData(u"x-special/gnome-copied-files"_qs, c.copiedFiles);
        if (!c.urls.isEmpty()) data.setUrls(c.urls);
        EXPECT_TRUE(OffersCopiedFiles(&data)) << c.what;
        EXPECT_EQ(CopiedFilesOf(&data), c.files) << c.what;
    }
    QMimeData text;
    text.setText(u"/w/a.txt"_qs);
    EXPECT_FALSE(OffersCopiedFiles(&text));
    EXPECT_TRUE(CopiedFilesOf(&text).isEmpty());
}

// From root, Other yields nothing although it holds the file, since its name lacks the hint; below
// the SolidWorks folder, bin and Explorer are entered and the upper-case file matches, the answer
// ending in a slash. Started in Other, that folder itself is searched; from Tools, the matching
// folder holds no file.
TEST(FindProgramFolder, EntersOnlyMatchingFoldersAndStopsOnRequest)
{
    const QString root = MakeTempDir(u"programs"_qs);
    WriteFile(root + u"Other/SolidWorksExplorer.exe", "x");     // folder does not match
    WriteFile(root + u"Tools/SOLIDWORKS Corp/readme.txt", "x"); // parent does not match
    WriteFile(root + u"SolidWorks 2020/bin/Explorer/SOLIDWORKSEXPLORER.EXE", "x");
    const QString name = u"solidworksexplorer.exe"_qs;
    EXPECT_EQ(FindProgramFolder(root, name, u"solidworks"_qs, {}),
              root + u"SolidWorks 2020/bin/Explorer/");
    EXPECT_EQ(FindProgramFolder(root + u"Other", name, u"solidworks"_qs, {}), root + u"Other/");
    EXPECT_EQ(FindProgramFolder(root + u"Tools", name, u"solidworks"_qs, {}), u"");

    int asked = 0;
    // A stop callback returning false is asked once and ends the search with an empty result.
    EXPECT_EQ(FindProgramFolder(root, name, u"solidworks"_qs,
                                [&] {
                                    ++asked;
                                    return false;
                                }),
              u"");
    EXPECT_EQ(asked, 1);
}

} // namespace
} // namespace velv
