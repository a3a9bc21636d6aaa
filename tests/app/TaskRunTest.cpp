// The program run as a scheduled task, headless, from the outside: a settings folder with
// one backup, "velvane /t", then the trees, the job log and the saved settings.

#include "TaskSettings.h"
#include "common/TestSupport.h"
#include "platform/IniFile.h"
#include "platform/StandardFolders.h"
#include "settings/BackupListFile.h"
#include "settings/DataRec.h"
#include "settings/StartUp.h"
#include "settings/SystemSettings.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velv;
using namespace velv::test;

namespace {

class TaskRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ResolveFolders());
        mTarget = MakeTempDir(QStringLiteral("work"));
        mMirror = MakeTempDir(QStringLiteral("mirror"));
        mSync = MakeTempDir(QStringLiteral("sync"));
        WriteFile(mTarget + u"a.dwg", "drawing a");
        WriteFile(mTarget + u"sub/b.dwg", "drawing b");
    }

    // One backup with revision copy and mirror, and the settings that say it exists.
    void WriteSettings(bool withSync)
    {
        ASSERT_TRUE(WriteTaskSettings(mTarget, mMirror, withSync ? mSync : QString()));
    }

    // Runs "velvane /t" headless; it must end by itself. `fileSizeLimit` > 0 refuses every
    // write past that many bytes with EFBIG, as a quota or a full small volume would.
    void RunTask(rlim_t fileSizeLimit = 0)
    {
        QProcessEnvironment env = HeadlessEnvironment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velvane.wait.debug=true"));
        const TaskRun run = RunHeadlessTask(env, fileSizeLimit);
        ASSERT_TRUE(run.ended) << "velvane /t did not end by itself";
        EXPECT_EQ(run.status, QProcess::NormalExit);
        mStderr = run.err;
        mExitCode = run.exitCode;
    }

    QString StderrText() const { return QString::fromLocal8Bit(mStderr); }

    QString mTarget, mMirror, mSync;
    QByteArray mStderr;
    int mExitCode = -1;
};

TEST_F(TaskRunTest, CopiesLogsSavesAndEnds)
{
    WriteSettings(true);
    RunTask();

    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy_MM_dd"));
    EXPECT_EQ(ReadFile(mTarget + u"BackUp " + day + u"/a.dwg"), QByteArray("drawing a"));
    EXPECT_EQ(ReadFile(mTarget + u"sub/BackUp " + day + u"/b.dwg"), QByteArray("drawing b"));
    EXPECT_EQ(ReadFile(mMirror + u"a.dwg"), QByteArray("drawing a"));
    EXPECT_EQ(ReadFile(mMirror + u"sub/b.dwg"), QByteArray("drawing b"));
    EXPECT_EQ(ReadFile(mSync + u"a.dwg"), QByteArray("drawing a"));

    const QStringList log = QString::fromUtf8(ReadFile(SettingsDir + u"log/VelvLog1.txt").mid(3))
                                .split(QStringLiteral("\r\n"));
    ASSERT_GT(log.size(), 8) << mStderr.toStdString();
    EXPECT_EQ(log[0], u"------------ ｽｹｼﾞｭｰﾙされたﾀｽｸの開始------------");
    EXPECT_TRUE(log[1].startsWith(QDate::currentDate().toString(QStringLiteral("yyyy"))));
    const qsizetype end = log.lastIndexOf(QStringLiteral("------------------------"));
    ASSERT_GT(end, 1);
    EXPECT_EQ(log[end + 1], u"作業が終了しました。");
    EXPECT_EQ(log[end + 5], u"0件のエラーが発生しました。") << log.join(u'\n').toStdString();

    EXPECT_TRUE(QFileInfo::exists(SettingsDir + u"Velv_data.ini"));
    EXPECT_TRUE(QFileInfo::exists(SettingsDir + u"Velv_data.bak"));
    EXPECT_TRUE(QFileInfo::exists(SettingsIniPath));
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_FALSE(DataRecList.at(0).LastBackUp.isEmpty());
    EXPECT_EQ(mExitCode, 0) << mStderr.toStdString();
}

// A backup whose target or destination cannot be used did not run, even when the other
// backup of the same task did: the exit status, the job log and standard error say so, with
// the folder.
TEST_F(TaskRunTest, BackupWhoseFolderCannotBeUsedFailsTheRun)
{
    const QString file = MakeTempDir(QStringLiteral("plain")) + u"file";
    WriteFile(file, "a plain file where a folder should be");
    const QString blocked = file + u"/folder/";
    const QString unused = MakeTempDir(QStringLiteral("unused-mirror"));
    const QString emptied = MakeTempDir(QStringLiteral("emptied"));
    const QString kept = MakeTempDir(QStringLiteral("kept-mirror"));
    WriteFile(kept + u"a.dwg", "drawing a");
    WriteFile(kept + u"sub/b.dwg", "drawing b");
    struct Case
    {
        const char* name;
        TaskBackup failing;
        QString line; // in the log; on standard error with its line break as a blank
        int errors;
    };
    const QList<Case> cases = {
        // Revision copy and mirror both report the missing target.
        {"deleted target",
         {mTarget + u"gone/", unused, {}},
         u"Error:Workの対象ﾌｫﾙﾀﾞが見つかりません(022) " + mTarget + u"gone/",
         2},
        {"unusable mirror",
         {mTarget, blocked, {}},
         u"Error:Work\r\nのﾐﾗｰﾊﾟｽが見つからないか、書き込みができません(009) " + blocked,
         1},
        {"unusable sync folder",
         {mTarget, mMirror, blocked},
         u"Error:" + blocked + u"が見つからないか、書き込みができません(021)",
         1},
        // Nobody can be asked whether an emptied target should empty the mirror: it does not.
        {"emptied target",
         {emptied, kept, {}},
         u"Error:" + kept +
             u"\r\nの2個のﾌｧｲﾙの削除を中止しました。ｺﾋﾟｰ元のﾌｫﾙﾀﾞを確認してください(023)",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString otherTarget = MakeTempDir(QStringLiteral("other"));
        const QString otherMirror = MakeTempDir(QStringLiteral("other-mirror"));
        WriteFile(otherTarget + u"c.dwg", "drawing c");
        ASSERT_TRUE(WriteTaskSettings({c.failing, {otherTarget, otherMirror, {}}}));

        RunTask();

        EXPECT_NE(mExitCode, 0);
        const QString log = QString::fromUtf8(ReadFile(SettingsDir + u"log/VelvLog1.txt"));
        EXPECT_TRUE(log.contains(u"\r\n" + c.line + u"\r\n")) << log.toStdString();
        EXPECT_TRUE(
            log.contains(u"\r\n" + QString::number(c.errors) + u"件のエラーが発生しました。"))
            << log.toStdString();
        const QString err = StderrText();
        EXPECT_TRUE(err.contains(
            QString(c.line).replace(QStringLiteral("\r\n"), QStringLiteral(" ")) + u'\n'))
            << err.toStdString();
        EXPECT_EQ(err.count(u"Error:"), 1) << "the line of a backup is said once";
        EXPECT_EQ(ReadFile(otherMirror + u"c.dwg"), QByteArray("drawing c"));
    }
    EXPECT_TRUE(QDir(unused).isEmpty()) << "the missing target copied nothing";
}

// Offscreen nobody can press Stop: the copy starts at once and the program ends as soon as
// the job is logged, whether the window is shown or hidden.
TEST_F(TaskRunTest, WithoutADisplayNeitherWaitsBeforeNorAfterTheCopy)
{
    for (const bool visible : {false, true}) {
        WriteSettings(false);
        IniFile ini(SettingsIniPath);
        ASSERT_TRUE(ini.load());
        ini.writeBool(QStringLiteral("System"), QStringLiteral("StartVisible"), visible);
        ASSERT_TRUE(ini.save());
        RunTask();
        const QString err = QString::fromUtf8(mStderr);
        const qsizetype start = err.indexOf(u"velvane.wait: start wait 0");
        const qsizetype close = err.indexOf(u"velvane.wait: close wait 0");
        EXPECT_TRUE(start >= 0 && close > start) << err.toStdString();
        EXPECT_EQ(err.count(u"velvane.wait:"), 2) << err.toStdString();
        EXPECT_EQ(ReadFile(mMirror + u"sub/b.dwg"), QByteArray("drawing b"));
        QDir(mMirror).removeRecursively();
        QDir().mkpath(mMirror);
    }
}

// Every failed write of the settings is said, headless too (where boxes go to standard
// error), and the files stay as they were.
TEST_F(TaskRunTest, SettingsThatCannotBeSavedAreReportedAndKept)
{
    WriteSettings(false);
    const QByteArray ini = ReadFile(SettingsIniPath);
    const QByteArray data = ReadFile(SettingsDir + u"Velv_data.ini");
    ASSERT_GT(ini.size(), 256);
    ASSERT_GT(data.size(), 256);

    RunTask(256); // room for the single-instance lock, not for the settings

    EXPECT_TRUE(mStderr.contains("Error:MA006")) << mStderr.toStdString();
    EXPECT_TRUE(mStderr.contains("Error:MA003")) << mStderr.toStdString();
    EXPECT_EQ(ReadFile(SettingsIniPath), ini);
    EXPECT_EQ(ReadFile(SettingsDir + u"Velv_data.ini"), data);
}

// A target on a mount folder with nothing mounted is no empty target: the run says so and
// is not recorded as done.
TEST_F(TaskRunTest, TargetOnAnUnmountedMediumIsAnErrorNotABackup)
{
    if (geteuid() != 0) GTEST_SKIP() << "making a folder under /media needs root";
    const QString media =
        QStringLiteral("/media/velvtest-%1/").arg(QCoreApplication::applicationPid());
    struct Cleanup
    {
        QString path;
        ~Cleanup() { QDir(path).removeRecursively(); }
    } cleanup{media};
    mTarget = media + u"stick/work/";
    WriteFile(mTarget + u"a.dwg", "drawing a"); // on the disk beneath the mount folder
    WriteSettings(false);

    RunTask();

    const QString log = QString::fromUtf8(ReadFile(SettingsDir + u"log/VelvLog1.txt"));
    EXPECT_TRUE(log.contains(u"Error:" + mTarget + u"\r\n記録媒体が接続されていないか"))
        << log.toStdString();
    EXPECT_FALSE(log.contains(u"\r\n0件のエラーが発生しました。"));
    EXPECT_NE(mExitCode, 0);
    EXPECT_TRUE(StderrText().contains(u"Error:" + mTarget + u" 記録媒体が接続されていないか"))
        << mStderr.toStdString();
    EXPECT_TRUE(QDir(mMirror).isEmpty());
    EXPECT_EQ(QDir(mTarget).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("a.dwg")});
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_TRUE(DataRecList.at(0).LastBackUp.isEmpty());
    EXPECT_EQ(DataRecList.at(0).LastBackUp2, -1);
}

// Nobody answers a headless question: the No it got stands in the job log.
TEST_F(TaskRunTest, AQuestionAnsweredNoHeadlessIsInTheJobLog)
{
    WriteSettings(true);
    WriteFile(mTarget + u"SynchroData.dat", "0"); // the baton: the target overwrites mSync

    RunTask();

    const QString log = QString::fromUtf8(ReadFile(SettingsDir + u"log/VelvLog1.txt"));
    EXPECT_TRUE(log.contains(u"無人の実行のため、次の問いに「いいえ」と答えました:\r\n"
                             u"   次の上書きｺﾋﾟｰを実行しますか？\r\n   " +
                             mTarget + u" -> " + mSync))
        << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(mSync + u"a.dwg"));
}

// Before, each of these ended at once with status 0, no message, no log and no copy, on
// every run from then on: the backup-data bit of a lost or damaged "Velv.ini" decided.
TEST_F(TaskRunTest, DamagedOrLostSystemSettingsStillRunTheBackups)
{
    for (const char* ini : {"", "[System]\nConfig1=0\n", "[System]\nVersion=1400\nConf"}) {
        SCOPED_TRACE(ini);
        WriteSettings(false);
        QDir(mMirror).removeRecursively();
        QDir().mkpath(mMirror);
        if (*ini)
            WriteFile(SettingsIniPath, ini);
        else
            QFile::remove(SettingsIniPath);
        RunTask();
        EXPECT_EQ(mExitCode, 0) << mStderr.toStdString();
        EXPECT_EQ(ReadFile(mMirror + u"a.dwg"), QByteArray("drawing a"));
    }
}

// A timer or cron job only sees the exit status: a run that backs up nothing must fail it.
TEST_F(TaskRunTest, RunThatBacksUpNothingSaysWhyAndFails)
{
    struct Case
    {
        const char* name;
        bool fifoList;
    };
    for (const Case& c : {Case{"noBackupSetUp", false}, Case{"listIsAFifo", true}}) {
        SCOPED_TRACE(c.name);
        WriteSettings(false);
        QFile::remove(BackupListPath());
        QFile::remove(BackupListBakPath());
        if (c.fifoList)
            ASSERT_EQ(::mkfifo(QFile::encodeName(BackupListPath()).constData(), 0600), 0);
        else
            QFile::remove(SettingsIniPath);
        RunTask(); // a FIFO hung this for ever
        EXPECT_NE(mExitCode, 0);
        EXPECT_TRUE(StderrText().contains(u"ｽｹｼﾞｭｰﾙされたﾀｽｸを実行できませんでした"))
            << mStderr.toStdString();
        QFile::remove(BackupListPath());
        QFile::remove(BackupListPath() + u".broken");
    }
}

TEST_F(TaskRunTest, LogThatCannotBeWrittenIsReported)
{
    WriteSettings(false);
    const QString log = SettingsDir + u"log";
    QDir(log).removeRecursively();
    WriteFile(log, "in the way of the log folder");
    RunTask();
    QFile::remove(log);
    EXPECT_EQ(ReadFile(mMirror + u"a.dwg"), QByteArray("drawing a"));
    EXPECT_TRUE(StderrText().contains(u"ﾛｸﾞﾌｧｲﾙを作成できませんでした。")) << mStderr.toStdString();
}

} // namespace
