/*
 * Tests restoring saved copies. They cover the browser's name filter, the mapping of a
 * revision-folder or mirror path back to the folder that was saved, and RestoreFiles writing files
 * back with their saved times while reporting failures. They also cover where the replaced file
 * goes (the trash, or a renamed copy beside it), restoring into a chosen folder, the user-facing
 * texts, and listing a file's versions. Each test builds a tree under MakeTempDir with WriteFile,
 * calls the engine function, and compares results, file contents and log lines.
 */
#include "engine/Restore.h"

#include "common/TestSupport.h"
#include "engine/FileOps.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>

namespace velv {
namespace {

using test::ExpectSameFile;
using test::MakeTempDir;
using test::ReadFile;
using test::ScopedResponder;
using test::WriteFile;

// Only the three paths are set; every other record field keeps its default.
TDataRec Backup(const QString& target, const QString& revision, const QString& mirror = {})
{
    TDataRec rec;
    rec.TagetDir = target;
    rec.RevisionPath = revision;
    rec.MirrorPath = mirror;
    return rec;
}

// folder must end in a slash, since "*.*" is appended directly.
QStringList Listed(const QString& folder, const QString& filterText)
{
    TFileList list;
    // A failed listing is reported together with the filter text.
    EXPECT_TRUE(ListFolderFiles(folder + u"*.*", list, true, FindCharPattern(filterText), false))
        << filterText.toStdString();
    QStringList names;
    for (const TFileEntry& e : std::as_const(list))
        names.append(e.Name);
    // Qt's default sort is case-sensitive, so "Report(1).txt" comes before "a.b.txt" in the
    // expected lists.
    names.sort();
    return names;
}

TEST(BrowserFilter, TextIsTakenLiterallyAndCaseFree)
{
    const QString dir = MakeTempDir(u"filter"_qs);
    // The names hold characters with pattern meaning (dot, brackets, plus, braces, tilde), so each
    // filter tells literal text from expression.
    for (const char16_t* name : {u"a.b.txt", u"axb.txt", u"report.tmp.txt", u"Report(1).txt",
                                 u"plan.bak", u"data~", u"c++.h", u"a{2}.txt", u"aa.txt"})
        WriteFile(dir + QString::fromUtf16(name), "x");
    // The responder catches any dialog the filter might raise. An invalid text such as "[" must
    // match nothing without asking, as the last check shows.
    ScopedResponder responder;
    const struct
    {
        const char16_t* text;
        QStringList names;
    } cases[] = {
        {u"a.b", {u"a.b.txt"_qs}},
        {u"A.B", {u"a.b.txt"_qs}},
        {u"report", {u"Report(1).txt"_qs, u"report.tmp.txt"_qs}},
        {u"(1)", {u"Report(1).txt"_qs}},
        {u"c++", {u"c++.h"_qs}},
        {u"a{2}", {u"aa.txt"_qs}}, // braces stay an expression's: a repeat
        {u"[", {}},
        {u"\\R\\N", {}}, // a line break, which no name holds
        {u"",
         {u"Report(1).txt"_qs, u"a.b.txt"_qs, u"aa.txt"_qs, u"axb.txt"_qs, u"a{2}.txt"_qs,
          u"c++.h"_qs, u"report.tmp.txt"_qs}},
    };
    // Some worked cases: "a.b" finds a.b.txt but not axb.txt, so the dot is literal. "A.B" finds
    // the same file, so case is ignored. The empty filter lists seven of the nine files, leaving
    // out plan.bak and data~.
    for (const auto& c : cases)
        EXPECT_EQ(Listed(dir, QString::fromUtf16(c.text)), c.names)
            << QString::fromUtf16(c.text).toStdString();
    EXPECT_TRUE(responder.texts().isEmpty());
}

TEST(RestoreDestination, GoesBackToTheFolderThatWasSaved)
{
    // apart keeps the revision and mirror paths outside the target. inside gives "/T" as the
    // revision path and puts the mirror under the target. mirrorIsTarget gives "/T/" as the
    // mirror.
    const TDataRec apart = Backup(u"/t/"_qs, u"/r/"_qs, u"/m"_qs);
    const TDataRec inside = Backup(u"/t/"_qs, u"/T"_qs, u"/t/mirror/"_qs);
    const TDataRec mirrorIsTarget = Backup(u"/t/"_qs, u"/r/"_qs, u"/T/"_qs);
    const struct
    {
        const TDataRec& rec;
        const char16_t* file;
        const char16_t* destination;
        bool restoreFolder;
    } cases[] = {
        {apart, u"/r/x/BackUp 2024_05_01_2/f.dwg", u"/t/x/f.dwg", true},
        {apart, u"/r/BackUp 2024_05_01/f.dwg", u"/t/f.dwg", true},
        {inside, u"/t/x/BackUp 2024_05_01/f.dwg", u"/t/x/f.dwg", true},
        {apart, u"/t/x/f.dwg", u"", false},            // no revision folder
        {apart, u"/other/BackUp 1/f.dwg", u"", false}, // another backup's
        {inside, u"/other/BackUp 1/f.dwg", u"/other/f.dwg", false},
        {apart, u"/m/x/f.dwg", u"/t/x/f.dwg", true},
        {apart, u"/M/f.dwg", u"/t/f.dwg", true},
        {apart, u"/mx/f.dwg", u"", false}, // only beside the mirror
        // A mirror inside the target goes back to the target, its revision folders too.
        {inside, u"/t/mirror/x/f.dwg", u"/t/x/f.dwg", true},
        {inside, u"/t/mirror/x/BackUp 2024_05_01/f.dwg", u"/t/x/BackUp 2024_05_01/f.dwg", true},
        {mirrorIsTarget, u"/t/x/f.dwg", u"", false},
    };
    // An empty destination means no restore. For example, apart maps "/r/x/<revision>/f.dwg" to
    // "/t/x/f.dwg" by dropping the revision root and the BackUp folder level. "/M/f.dwg" maps
    // through mirror "/m", so the roots match without regard to case.
    for (const auto& c : cases) {
        const QString file = QString::fromUtf16(c.file);
        EXPECT_EQ(RestoreDestination(file, c.rec), QString::fromUtf16(c.destination))
            << file.toStdString();
        // The folder test gets the path up to and including the last slash, e.g. "/t/x/f.dwg"
        // gives "/t/x/".
        EXPECT_EQ(IsRestoreFolder(file.left(file.lastIndexOf(u'/') + 1), c.rec), c.restoreFolder)
            << file.toStdString();
    }
}

TEST(RestoreFiles, WritesBackWithTheSavedTimeAndReportsEveryFailure)
{
    const QString dir = MakeTempDir(u"restore"_qs);
    const TDataRec rec = Backup(dir + u"t/", dir + u"r/");
    // Three days back, so a restored file that took the current time would fail the time check.
    const QDateTime saved = QDateTime::currentDateTime().addDays(-3);
    const QString revision = dir + u"r/x/BackUp 2024_05_01/";
    WriteFile(revision + u"f.dwg", "saved", saved);
    WriteFile(revision + u"gone.dwg", "folder gone", saved);
    WriteFile(rec.TagetDir + u"x/f.dwg", "edited since");
    // The existing file is read-only, yet it still appears in restored, so the restore replaces it
    // rather than writing into it.
    QFile::setPermissions(rec.TagetDir + u"x/f.dwg", QFileDevice::ReadOwner); // read-only

    QList<int> steps;
    // missing.dwg does not exist, so it must land in failed while the files around it are still
    // restored.
    const RestoreOutcome outcome =
        RestoreFiles({revision + u"f.dwg", revision + u"missing.dwg", revision + u"gone.dwg"}, rec,
                     [&](int step) { steps.append(step); });
    // The callback fires once per item with a running count, the failed item included.
    EXPECT_EQ(steps, (QList<int>{1, 2, 3}));
    EXPECT_EQ(outcome.restored,
              (QStringList{rec.TagetDir + u"x/f.dwg", rec.TagetDir + u"x/gone.dwg"}));
    EXPECT_EQ(outcome.failed, QStringList{revision + u"missing.dwg"});
    EXPECT_EQ(ReadFile(rec.TagetDir + u"x/f.dwg"), "saved");
    EXPECT_EQ(QFileInfo(rec.TagetDir + u"x/f.dwg").lastModified().toSecsSinceEpoch(),
              saved.toSecsSinceEpoch());
    // Hidden entries are listed too, so a leftover temporary or kept copy in x/ would show up
    // here.
    EXPECT_EQ(QDir(rec.TagetDir + u"x").entryList(QDir::Files | QDir::Hidden),
              (QStringList{u"f.dwg"_qs, u"gone.dwg"_qs}));
}

TEST(RestoreFiles, AnInterruptedCopyLeavesTheOldFileWhole)
{
    const QString dir = MakeTempDir(u"interrupted"_qs);
    // The target is a 1 MiB tmpfs and the saved file is 2 << 20 = 2 MiB, so the copy runs out of
    // space part way through.
    test::ScopedTmpfs disk(dir + u"t", "size=1m");
    if (!disk.mounted()) GTEST_SKIP() << disk.error();
    const TDataRec rec = Backup(dir + u"t/", dir + u"r/");
    WriteFile(dir + u"r/BackUp 2024_05_01/big.bin", QByteArray(2 << 20, 'x'));
    WriteFile(rec.TagetDir + u"big.bin", "the user's file");

    const RestoreOutcome outcome = RestoreFiles({dir + u"r/BackUp 2024_05_01/big.bin"}, rec);
    EXPECT_EQ(outcome.failed, QStringList{dir + u"r/BackUp 2024_05_01/big.bin"});
    EXPECT_EQ(ReadFile(rec.TagetDir + u"big.bin"), "the user's file");
    // Only the user's own file is present afterwards, with no partial copy or temporary beside it.
    EXPECT_EQ(QDir(rec.TagetDir).entryList(QDir::Files | QDir::Hidden), QStringList{u"big.bin"_qs});
}

// A saved copy whose reads end before its size (a revision folder on a share that went
// away; here a sysfs folder behind the revision folder's name) is not restored over the
// user's file.
TEST(RestoreFiles, ASavedCopyThatReadsShortIsAFailure)
{
    // The parent folder of a sysfs file is linked under the revision folder's name, so the saved
    // path has the normal revision form.
    const QString readLess = test::ReadLessFile();
    if (readLess.isEmpty()) GTEST_SKIP() << "no sysfs file that reads shorter than its size";
    const qsizetype slash = readLess.lastIndexOf(u'/');
    const QString dir = MakeTempDir(u"readless"_qs), name = readLess.mid(slash + 1);
    const TDataRec rec = Backup(dir + u"t/", dir + u"r/");
    QDir().mkpath(dir + u"r");
    ASSERT_TRUE(QFile::link(readLess.left(slash), dir + u"r/BackUp 2024_05_01"));
    WriteFile(rec.TagetDir + name, "the user's file");

    const QString saved = dir + u"r/BackUp 2024_05_01/" + name;
    const RestoreOutcome outcome = RestoreFiles({saved}, rec);
    EXPECT_EQ(outcome.failed, QStringList{saved});
    EXPECT_TRUE(outcome.restored.isEmpty());
    EXPECT_EQ(ReadFile(rec.TagetDir + name), "the user's file");
    EXPECT_EQ(QDir(rec.TagetDir).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

TEST(RestoreFiles, FromTheMirrorComesBackWholeWithItsTime)
{
    const QString dir = MakeTempDir(u"mirror"_qs);
    const TDataRec rec = Backup(dir + u"t/", dir + u"r/", dir + u"m/");
    // 300000 varied bytes, so a copy that loses or shifts any part compares unequal in
    // ExpectSameFile.
    QByteArray content(300000, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 % 251);
    WriteFile(dir + u"m/x/f.dwg", content, QDateTime::currentDateTime().addDays(-2));
    WriteFile(dir + u"m/x/new.dwg", "gone from the target");
    WriteFile(rec.TagetDir + u"x/f.dwg", "damaged");

    const RestoreOutcome outcome = RestoreFiles({dir + u"m/x/f.dwg", dir + u"m/x/new.dwg"}, rec);
    EXPECT_EQ(outcome.restored,
              (QStringList{rec.TagetDir + u"x/f.dwg", rec.TagetDir + u"x/new.dwg"}));
    EXPECT_TRUE(outcome.failed.isEmpty());
    ExpectSameFile(rec.TagetDir + u"x/f.dwg", dir + u"m/x/f.dwg");
    ExpectSameFile(rec.TagetDir + u"x/new.dwg", dir + u"m/x/new.dwg");
    // f.dwg replaced an existing file, so its log line carries the note about the trash. new.dwg's
    // line does not.
    EXPECT_EQ(outcome.log.value(0), u"   [復元] " + dir + u"m/x/f.dwg -> " + rec.TagetDir +
                                        u"x/f.dwg (元のﾌｧｲﾙはごみ箱に移しました) <OK>");
    EXPECT_EQ(outcome.log.value(1),
              u"   [復元] " + dir + u"m/x/new.dwg -> " + rec.TagetDir + u"x/new.dwg <OK>")
        << "nothing was there to keep";
}

// The file a restore replaces may hold work that was never backed up (a version edited
// since the last run): it goes to the desktop's trash, where the trash can restore it.
// Before, it was overwritten and kept nowhere.
TEST(RestoreFiles, TheFileItReplacesGoesToTheTrashFirst)
{
    const QString dir = MakeTempDir(u"toTrash"_qs);
    const TDataRec rec = Backup(dir + u"t/", dir + u"r/");
    const QString saved = dir + u"r/BackUp 2024_05_01/edited.dwg";
    WriteFile(saved, "saved", QDateTime::currentDateTime().addDays(-3));
    WriteFile(rec.TagetDir + u"edited.dwg", "edited, never backed up");

    const RestoreOutcome outcome = RestoreFiles({saved}, rec);
    EXPECT_EQ(outcome.restored, QStringList{rec.TagetDir + u"edited.dwg"});
    ExpectSameFile(rec.TagetDir + u"edited.dwg", saved);
    const QString trash = HomeTrashDir();
    EXPECT_EQ(ReadFile(trash + u"files/edited.dwg"), "edited, never backed up");
    // The trashinfo must hold the original path, percent-encoded with '/' left as is, on a Path=
    // line, in the freedesktop trash format the desktop reads to put the file back.
    EXPECT_TRUE(
        ReadFile(trash + u"info/edited.dwg.trashinfo")
            .contains(QByteArray(QByteArray("\nPath=") +
                                 QUrl::toPercentEncoding(rec.TagetDir + u"edited.dwg", "/"))))
        << ReadFile(trash + u"info/edited.dwg.trashinfo").toStdString();
    EXPECT_EQ(outcome.log, QStringList{u"   [復元] " + saved + u" -> " + rec.TagetDir +
                                       u"edited.dwg (元のﾌｧｲﾙはごみ箱に移しました) <OK>"});
}

// Where no trash can be had, the replaced file stays beside it under a name that says what
// it is, and a second restore keeps the first one's too.
TEST(RestoreFiles, WithoutATrashTheFileItReplacesStaysBesideIt)
{
    const QString dir = MakeTempDir(u"noTrash"_qs);
    const TDataRec rec = Backup(dir + u"t/", dir + u"r/");
    const QString saved = dir + u"r/BackUp 2024_05_01/f.dwg";
    WriteFile(saved, "saved", QDateTime::currentDateTime().addDays(-3));
    // A file where the data folder should be: no trash folder can be made below it.
    WriteFile(dir + u"data", "no folder");
    // The old value is saved and put back right after the two restores, so later tests see the
    // environment unchanged.
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir + u"data"));

    WriteFile(rec.TagetDir + u"f.dwg", "first edit");
    const RestoreOutcome first = RestoreFiles({saved}, rec);
    // The second edit must not overwrite the copy the first restore kept, which the numbered name
    // below proves.
    WriteFile(rec.TagetDir + u"f.dwg", "second edit");
    const RestoreOutcome second = RestoreFiles({saved}, rec);
    qputenv("XDG_DATA_HOME", data);

    // Both restores succeed even with no trash.
    EXPECT_EQ(first.restored.size() + second.restored.size(), 2);
    ExpectSameFile(rec.TagetDir + u"f.dwg", saved);
    // The first kept copy takes the suffixed name. The second, finding that name taken, adds
    // "_(001)" before the extension.
    const QString kept1 = rec.TagetDir + u"f_復元前.dwg";
    const QString kept2 = rec.TagetDir + u"f_復元前_(001).dwg";
    EXPECT_EQ(ReadFile(kept1), "first edit");
    EXPECT_EQ(ReadFile(kept2), "second edit");
    EXPECT_EQ(first.log, QStringList{u"   [復元] " + saved + u" -> " + rec.TagetDir +
                                     u"f.dwg (元のﾌｧｲﾙは " + kept1 + u" に残しました) <OK>"});
    EXPECT_EQ(second.log.value(0).contains(kept2), true) << second.log.value(0).toStdString();
}

TEST(RestoreFiles, IntoAChosenFolderByName)
{
    const QString dir = MakeTempDir(u"into"_qs);
    const QString saved = dir + u"r/x/BackUp 2024_05_01/f.dwg";
    WriteFile(saved, "saved", QDateTime::currentDateTime().addDays(-4));
    // The destination is built from the file name alone, so x/ is dropped. "picked" has no
    // trailing slash, yet the result is "picked/f.dwg".
    const QList<RestoreItem> plan =
        RestorePlanInto({saved}, dir + u"picked", Backup(dir, dir + u"r/"));
    ASSERT_EQ(plan.size(), 1);
    EXPECT_EQ(plan.first().destination, dir + u"picked/f.dwg");
    // RestoreItems carries out the plan into a folder that did not exist before.
    const RestoreOutcome outcome = RestoreItems(plan);
    EXPECT_EQ(outcome.restored, QStringList{dir + u"picked/f.dwg"});
    ExpectSameFile(dir + u"picked/f.dwg", saved);
}

TEST(RestoreTexts, NameTheFilesCountThemAndSayWhere)
{
    const struct
    {
        QStringList paths;
        const char16_t* names;
    } cases[] = {
        {{u"/r/a.dwg"_qs}, u"a.dwg"},
        {{u"/r/a.dwg"_qs, u"/r/b.dwg"_qs}, u"a.dwg、b.dwg (2個のﾌｧｲﾙ)"},
        {{u"/r/a"_qs, u"/r/b"_qs, u"/r/c"_qs, u"/r/d"_qs, u"/r/e"_qs},
         u"a、b、c ほか 2個 (5個のﾌｧｲﾙ)"},
    };
    // One path gives just its name and two give both names with the total. Five give the first
    // three names, the 5 − 3 = 2 others, and the total of 5.
    for (const auto& c : cases)
        EXPECT_EQ(RestoreNames(c.paths), QString::fromUtf16(c.names));

    RestoreOutcome outcome;
    outcome.restored = QStringList{u"/t/x/a.dwg"_qs, u"/t/x/b.dwg"_qs};
    outcome.failed = QStringList{u"/r/x/BackUp 1/c.dwg"_qs};
    // Lines are separated by \r. The destination folder "/t/x/" comes from the restored paths, and
    // each failed file is named with its saved name.
    EXPECT_EQ(RestoreDoneText(outcome),
              u"2個のﾌｧｲﾙを復元しました。\r復元先: /t/x/\rc.dwg は復元できませんでした。\r"
              "ﾌｧｲﾙが使用中か、ﾃﾞｨｽｸの空きが足りない可能性があります。"_qs);
    // Only the last two log lines are checked: the restored count, then the error count.
    const QStringList log = RestoreLogLines(outcome, QDateTime::currentDateTime());
    EXPECT_EQ(log.mid(log.size() - 2),
              (QStringList{u"2個のﾌｧｲﾙを復元しました。"_qs, u"1件のエラーが発生しました。"_qs}));
}

TEST(ListFileVersions, TheMirrorsCopyFirstThenRevisionsFromEverySide)
{
    const QString dir = MakeTempDir(u"mirrorversions"_qs);
    const TDataRec rec = Backup(dir + u"t/", dir + u"r/", dir + u"m/");
    WriteFile(dir + u"r/x/BackUp 2024_05_01/f.dwg", "1");
    WriteFile(dir + u"m/x/f.dwg", "mirrored", QDateTime::currentDateTime().addDays(-1));
    WriteFile(rec.TagetDir + u"x/f.dwg", "now");
    // The same two versions are found whether the lookup starts from the target, the mirror copy
    // or a revision copy.
    for (const QString& from : QStringList{rec.TagetDir + u"x/f.dwg", dir + u"m/x/f.dwg",
                                           dir + u"r/x/BackUp 2024_05_01/f.dwg"}) {
        const QList<TFileVersion> versions = ListFileVersions(from, rec);
        ASSERT_EQ(versions.size(), 2) << from.toStdString();
        EXPECT_TRUE(versions[0].mirror);
        EXPECT_EQ(versions[0].path, dir + u"m/x/f.dwg");
        // "mirrored" is 8 bytes, so the size comes from the mirror copy and not from the target's
        // "now".
        EXPECT_EQ(versions[0].size, 8);
        EXPECT_FALSE(versions[1].mirror);
        EXPECT_EQ(versions[1].revision, u"2024_05_01");
    }
    QFile::remove(dir + u"m/x/f.dwg");
    // With the mirror copy gone, only the revision copy is left.
    EXPECT_EQ(ListFileVersions(rec.TagetDir + u"x/f.dwg", rec).size(), 1);
}

TEST(ListFileVersions, EveryRevisionCopyNewestFirstFromEitherSide)
{
    const QString dir = MakeTempDir(u"versions"_qs);
    const TDataRec rec = Backup(dir + u"t/", dir + u"r/");
    const QDateTime day = QDateTime::currentDateTime().addDays(-10);
    const QString holder = dir + u"r/x/";
    WriteFile(holder + u"BackUp 2024_05_01/f.dwg", "1", day);
    WriteFile(holder + u"BackUp 2024_05_01_2/f.dwg", "22", day.addDays(1));
    WriteFile(holder + u"BackUp 2024_05_01_10/f.dwg", "333", day.addDays(2));
    // These four files do not count as versions: another file name, a folder not in revision form,
    // a name that differs only in case, and the target itself.
    WriteFile(holder + u"BackUp 2024_04_30/other.dwg", "x");
    WriteFile(holder + u"BackUp old/f.dwg", "not a revision folder");
    WriteFile(holder + u"BackUp 2024_06_01/F.DWG", "another name");
    WriteFile(rec.TagetDir + u"x/f.dwg", "now");

    for (const QString& from :
         QStringList{rec.TagetDir + u"x/f.dwg", holder + u"BackUp 2024_05_01/f.dwg"}) {
        const QList<TFileVersion> versions = ListFileVersions(from, rec);
        QStringList revisions;
        for (const TFileVersion& v : versions)
            revisions.append(v.revision);
        // _10 comes before _2, which a descending text sort would not give.
        EXPECT_EQ(revisions,
                  (QStringList{u"2024_05_01_10"_qs, u"2024_05_01_2"_qs, u"2024_05_01"_qs}))
            << from.toStdString();
        ASSERT_EQ(versions.size(), 3);
        EXPECT_EQ(versions[0].path, holder + u"BackUp 2024_05_01_10/f.dwg");
        EXPECT_EQ(versions[0].size, 3);
        EXPECT_EQ(versions[0].time.toSecsSinceEpoch(), day.addDays(2).toSecsSinceEpoch());
    }
    // A file outside the target and the backup folders has no versions.
    EXPECT_TRUE(ListFileVersions(dir + u"elsewhere/f.dwg", rec).isEmpty());
}

} // namespace
} // namespace velv
