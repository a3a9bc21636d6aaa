/*
 * Checks the job-log helpers by calling them directly and comparing exact strings, file names and
 * bytes. JobSummaryLines turns a stopped flag, a maintenance flag and JobCounts into the lines a
 * job ends with. SaveLogFile writes a log into a rotating set of numbered files in a folder it
 * creates. FindLogLink picks the part of a log line that can serve as a link. Any change to
 * wording, line order, file naming or encoding shows up here first.
 */
#include "engine/JobLog.h"

#include "common/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace velv;
using namespace velv::test;

namespace {

TEST(JobLog, SummaryLinesForCopyAndMaintenanceJobs)
{
    // Positional order is ErrorCount, CopiedCount, DeletedFileCount, DeletedFolderCount, as the
    // designated initializer below spells out. The error count comes first here, yet its line
    // comes last in the output.
    const JobCounts counts{1, 12, 3, 2};
    EXPECT_EQ(JobSummaryLines(false, false, counts),
              QStringList({QStringLiteral("------------------------"),
                           QStringLiteral("作業が終了しました。"),
                           QStringLiteral("12個のファイルをコピーしました。"),
                           QStringLiteral("3個のファイルを削除しました。"),
                           QStringLiteral("2個のフォルダを削除しました。"),
                           QStringLiteral("1件のエラーが発生しました。")}));
    // A stopped maintenance job drops the copy and file-deletion lines and reports its two deleted
    // folders as backup folders. The error line still closes the list.
    EXPECT_EQ(JobSummaryLines(true, true, counts),
              QStringList({QStringLiteral("------------------------"),
                           QStringLiteral("作業を中断しました。"),
                           QStringLiteral("2個のバックアップフォルダを削除しました。"),
                           QStringLiteral("1件のエラーが発生しました。")}));
    // A mirror's renames get a line of their own, only when there were any.
    const QStringList renamed = JobSummaryLines(false, false,
                                                {.ErrorCount = 1,
                                                 .CopiedCount = 12,
                                                 .DeletedFileCount = 3,
                                                 .DeletedFolderCount = 2,
                                                 .RenamedCount = 4});
    // mid(2, 2) skips the separator and the end line, so the rename line sits directly after the
    // copy line.
    EXPECT_EQ(renamed.mid(2, 2),
              QStringList({QStringLiteral("12個のファイルをコピーしました。"),
                           QStringLiteral("4個のフォルダ・ファイルを名前変更しました。")}));
    // Separator, end, copies, renames, deleted files, deleted folders, errors: seven lines, one
    // more than the six without renames.
    EXPECT_EQ(renamed.size(), 7);
}

// 24 drawings in a revision folder and on the mirror are 48 copies: the line says so.
TEST(JobLog, TheCopiesOfEachKindAreCountedWhereMoreThanOneKindCopied)
{
    // Index 2 is the copy line: the separator and the end line always come before it.
    const auto copied = [](const JobCounts& c) { return JobSummaryLines(false, false, c).at(2); };
    // Revision and mirror copies are both present, so the total 48 (24 + 24) is followed by a
    // breakdown per kind.
    EXPECT_EQ(copied({.CopiedCount = 48, .RevisionCopiedCount = 24, .MirrorCopiedCount = 24}),
              QStringLiteral("48個のファイルをコピーしました(リビジョンコピー 24個、"
                             "ミラー・増分コピー 24個)。"));
    // Sync copies take their own label in the breakdown: 2 revision + 3 sync = 5.
    EXPECT_EQ(
        copied({.CopiedCount = 5, .RevisionCopiedCount = 2, .SyncCopiedCount = 3}),
        QStringLiteral("5個のファイルをコピーしました(リビジョンコピー 2個、同期コピー 3個)。"));
    // With a single kind copied, no breakdown is added even though MirrorCopiedCount is set.
    EXPECT_EQ(copied({.CopiedCount = 24, .MirrorCopiedCount = 24}),
              QStringLiteral("24個のファイルをコピーしました。"));
}

TEST(JobLog, SharedRevisionCopiesGetALineOfTheirOwnAfterTheCopies)
{
    const QString shared = QStringLiteral("うち7個のリビジョンコピーは元のファイルと領域を共有して"
                                          "います(変更されるまで容量を使いません)。");
    const QStringList lines =
        JobSummaryLines(false, false, {.CopiedCount = 12, .SharedRevisionCount = 7});
    // Error and deletion counts are all zero here, yet their lines still appear: six base lines
    // plus the shared line make 7.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.at(2), QStringLiteral("12個のファイルをコピーしました。"));
    EXPECT_EQ(lines.at(3), shared);
    // "うち" speaks of the copies: a mirror's renames in the same job come after it.
    const QStringList both = JobSummaryLines(
        false, false, {.CopiedCount = 12, .RenamedCount = 1, .SharedRevisionCount = 7});
    // The shared line stays right after the copy line, and the rename line moves down to follow
    // it.
    EXPECT_EQ(both.at(3), shared);
    EXPECT_EQ(both.at(4), QStringLiteral("1個のフォルダ・ファイルを名前変更しました。"));
    // Without shared copies, and in a maintenance job, which copies nothing, no such line.
    EXPECT_FALSE(JobSummaryLines(false, false, {.CopiedCount = 12}).join(u'|').contains(u"共有"));
    // The second flag marks a maintenance job: the shared line is left out even with
    // SharedRevisionCount set.
    EXPECT_FALSE(JobSummaryLines(false, true, {.CopiedCount = 12, .SharedRevisionCount = 7})
                     .join(u'|')
                     .contains(u"共有"));
}

TEST(JobLog, TenJobsLeaveNineLogsNewestFirst)
{
    // The log/ subfolder does not exist yet; SaveLogFile has to make it.
    const QString dir = MakeTempDir(QStringLiteral("settings")) + u"log/";
    for (int job = 1; job <= 10; ++job)
        ASSERT_EQ(SaveLogFile(dir, {QStringLiteral("job %1").arg(job)}), LogSaveResult::Saved);
    QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    // Ten saves leave nine files: each save shifts the numbers up, and the oldest, from job 1,
    // drops out.
    EXPECT_EQ(names.size(), 9);
    // VelvLog0.txt is where the new log is written first (see FailedWriteKeepsTheOlderLogs); no
    // file of that name remains after a save succeeds.
    EXPECT_FALSE(names.contains(QStringLiteral("VelvLog0.txt")));
    // The file starts with the UTF-8 byte order mark and every line ends in CRLF. The newest log
    // is number 1.
    EXPECT_EQ(ReadFile(dir + u"VelvLog1.txt"), QByteArray("\xEF\xBB\xBFjob 10\r\n"));
    // Job n ends up as VelvLog(11 - n), so job 2 is number 9.
    EXPECT_EQ(ReadFile(dir + u"VelvLog9.txt"), QByteArray("\xEF\xBB\xBFjob 2\r\n"));
    // An empty list writes nothing and reports Empty.
    EXPECT_EQ(SaveLogFile(dir, {}), LogSaveResult::Empty);
}

TEST(JobLog, HeaderItemWithItsOwnLineBreakBecomesTwoLines)
{
    const QString dir = MakeTempDir(QStringLiteral("log2"));
    ASSERT_EQ(SaveLogFile(dir, {QStringLiteral("head\r\ndate"), QStringLiteral("x")}),
              LogSaveResult::Saved);
    // The CRLF inside an item is written as it stands, and each item gets its own CRLF, so two
    // items give three lines.
    EXPECT_EQ(ReadFile(dir + u"VelvLog1.txt"), QByteArray("\xEF\xBB\xBFhead\r\ndate\r\nx\r\n"));
}

TEST(JobLog, FailedWriteKeepsTheOlderLogs)
{
    const QString dir = MakeTempDir(QStringLiteral("log3"));
    for (int n = 1; n <= 9; ++n)
        WriteFile(dir + u"VelvLog" + QString::number(n) + u".txt", QByteArray::number(n));
    // The new log cannot be written where a folder holds its name.
    QDir().mkpath(dir + u"VelvLog0.txt/x");
    // A folder occupies the new log's name, so the write fails before any older log is shifted.
    EXPECT_EQ(SaveLogFile(dir, {QStringLiteral("new")}), LogSaveResult::WriteFailed);
    // All nine older logs keep their numbers and contents.
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(ReadFile(dir + u"VelvLog" + QString::number(n) + u".txt"), QByteArray::number(n));
}

TEST(JobLog, UnmakeableFolderIsReported)
{
    const QString base = MakeTempDir(QStringLiteral("log4"));
    WriteFile(base + u"log", "a file in the way");
    // A plain file named log stands where the folder must go, so the folder cannot be made and
    // NoFolder is reported.
    EXPECT_EQ(SaveLogFile(base + u"log/", {QStringLiteral("x")}), LogSaveResult::NoFolder);
}

TEST(JobLog, LinksRunFromTheFirstAbsolutePathToTheLastSlash)
{
    // Each case pairs a line with the text expected as its link; an empty link means none is
    // found.
    const struct
    {
        const char16_t* line;
        const char16_t* link;
    } cases[] = {
        {u"Error:/data/srcが見つかりません(020)", u"/data/"},
        {u"/home/ann/work/a.dwg <OK>", u"/home/ann/work/"},
        {u"2024/03/05(火) 10:00", u""},
        {u"増分 sub/a.txt", u""},
        {u"ｺﾋﾟｰ /a/b/c.txt -> /x/y/c.txt", u"/a/b/c.txt -> /x/y/"},
        {u"no path here", u""},
    };
    for (const auto& c : cases) {
        const QString line = QString::fromUtf16(c.line);
        const LogLink link = FindLogLink(line);
        // A zero length means no link was found; it is compared as an empty string.
        const QString found = link.length > 0 ? line.mid(link.start, link.length) : QString();
        EXPECT_EQ(found, QString::fromUtf16(c.link)) << line.toStdString();
    }
}

} // namespace
