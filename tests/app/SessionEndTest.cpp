// The ways a desktop ends a program that lives in the tray: killed outright (a crash, an
// out-of-memory kill, a power cut), or asked with SIGTERM (logout, shutdown) while it copies.

#include "TaskSettings.h"
#include "app/SingleInstance.h"
#include "common/GuiSupport.h"
#include "common/StandInBus.h"
#include "common/TestSupport.h"
#include "mainwindow/MainForm.h"
#include "platform/IniFile.h"
#include "platform/StandardFolders.h"
#include "settings/BackupListFile.h"
#include "settings/DataRec.h"
#include "settings/StartUp.h"
#include "settings/SystemSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// The settings folder a child run of this program works in.
constexpr char kChildConfig[] = "VELV_SESSION_END_CONFIG";
// Where the child's lines of the committed backup begin on its standard output.
constexpr char kCommittedMark[] = "---- committed ----\n";

void Type(QDialog* dialog, const char* box, const QString& text)
{
    QLineEdit* edit = Child<QLineEdit>(dialog, box);
    edit->selectAll();
    edit->insert(text); // as typed: the box counts as modified
}

// A new user's first backup, with something in every page that a first backup usually has.
void FillFirstBackUp(QDialog* d)
{
    Type(d, "BackUpNameBox", u"図面"_s);
    Type(d, "TagetDirBox", MakeTempDir(u"work"_s));
    Type(d, "BackUpExtBox_r", u".dwg.sldprt"_s);
    Type(d, "rejFolderBox", u"old|tmp"_s);
    Child<QCheckBox>(d, "MirrorCopyChk")->setChecked(true);
    Type(d, "MirrorPathBox", MakeTempDir(u"nas"_s));
    Child<QCheckBox>(d, "SubCopyChk1")->setChecked(true);
    Type(d, "SycCopy1NameBox", u"USB"_s);
    Type(d, "pathBox1_1", MakeTempDir(u"laptop"_s));
    Type(d, "PathBox1_2", MakeTempDir(u"stick"_s));
    Child<QPushButton>(d, "OKB")->click();
    if (d->isVisible()) {
        ADD_FAILURE() << "the dialog refused OK";
        d->reject();
    }
}

// Started by CommittedBackUpSurvivesSigkill: the program's first start, the first backup
// created through the real dialog, its stored lines on standard output, then SIGKILL.
TEST(SessionEnd, ChildCreatesAFirstBackUpAndIsKilled)
{
    const QString config = qEnvironmentVariable(kChildConfig);
    if (config.isEmpty()) GTEST_SKIP() << "started by SessionEnd.CommittedBackUpSurvivesSigkill";
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    ASSERT_TRUE(ResolveFolders());
    ScopedResponder responder;
    ASSERT_TRUE(LoadSystemSettings());
    ASSERT_FALSE(SystemSettings.SetupDoneF);
    const WhenDialogShows fill(FillFirstBackUp);
    TVelvMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fill.answered() == 1 && !QApplication::activeModalWidget(); }, 20000));
    QCoreApplication::processEvents();
    ASSERT_EQ(DataRecList.count(), 1) << responder.texts().join(u'|').toStdString();
    std::fputs(kCommittedMark, stdout);
    std::fputs(BackupListLines().join(u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
}

TEST(SessionEnd, CommittedBackUpSurvivesSigkill)
{
    if (!qEnvironmentVariableIsEmpty(kChildConfig)) GTEST_SKIP();
    const QString config = MakeTempDir(u"config"_s);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildConfig), config);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=SessionEnd.ChildCreatesAFirstBackUpAndIsKilled"_s});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().data();
    const QStringList committed = QString::fromUtf8(child.readAllStandardOutput())
                                      .section(QString::fromLatin1(kCommittedMark), 1)
                                      .split(u'\n');
    ASSERT_GT(committed.size(), kRecordLines);

    // The next start.
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    ASSERT_TRUE(ResolveFolders());
    DataRecList.clear();
    ASSERT_TRUE(LoadSystemSettings());
    EXPECT_TRUE(SystemSettings.SetupDoneF);
    ASSERT_EQ(DataRecList.count(), 1);
    EXPECT_EQ(DataRecList.at(0).BackUpName, u"図面");
    EXPECT_EQ(BackupListLines(), committed);
}

// Temporary copies the engine left in `folder` or below.
QStringList TemporaryFiles(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (it.next().contains(u"/.~velv-")) found << it.filePath();
    return found;
}

// Resident in the tray, copying at start: the logout's SIGTERM lands in the middle of the
// copy. The job stops, its log and the settings are written, the lock and socket go.
TEST(SessionEnd, SigtermDuringAJobStopsItAndSaves)
{
    ASSERT_TRUE(ResolveFolders());
    const QString target = MakeTempDir(u"work"_s), mirror = MakeTempDir(u"mirror"_s);
    constexpr int kFiles = 3000;
    for (int k = 0; k < kFiles; ++k)
        WriteFile(target + u"sub/f%1.dwg"_s.arg(k, 5, 10, QChar(u'0')), QByteArray(8192, 'd'));
    ASSERT_TRUE(WriteTaskSettings(target, mirror));
    IniFile ini(SettingsIniPath);
    ASSERT_TRUE(ini.load());
    for (const char* key : {"TrayModeF", "StartVisible", "AppOpenAutoExecF"})
        ini.writeBool(u"System"_s, QString::fromLatin1(key), true);
    ASSERT_TRUE(ini.save());
    const QString socket = SingleInstance::socketPath(SettingsDir);
    // The copy holds a sleep lock, given back as it stops (where dbus-daemon is installed).
    PrivateBus system(PrivateBus::Kind::System);
    std::unique_ptr<StandIn> logind;
    if (system.running()) {
        system.Export();
        logind = std::make_unique<StandIn>(system, StandIn::Login);
        ASSERT_TRUE(logind->running()) << logind->error();
    }

    QProcess velvane;
    velvane.start(QStringLiteral(VELVANE_EXE), {});
    ASSERT_TRUE(velvane.waitForStarted());
    // After the start-up wait the copy begins.
    const auto copied = [&] { return QDir(mirror + u"sub"_s).count() >= 100; };
    ASSERT_TRUE(QTest::qWaitFor(copied, 30000)) << velvane.readAllStandardError().data();
    if (logind) {
        EXPECT_EQ(logind->Calls(u"Inhibit"_s).size(), 1);
        EXPECT_EQ(logind->Calls(u"Released"_s).size(), 0);
    }
    ASSERT_EQ(::kill(pid_t(velvane.processId()), SIGTERM), 0);
    ASSERT_TRUE(velvane.waitForFinished(30000));
    EXPECT_EQ(velvane.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velvane.exitCode(), 0);

    const int inMirror = int(QDir(mirror + u"sub"_s).count()) - 2;
    EXPECT_LT(inMirror, kFiles) << "the copy ended before the signal: nothing was stopped";
    EXPECT_EQ(TemporaryFiles(mirror), QStringList{});
    const QString log = QString::fromUtf8(ReadFile(SettingsDir + u"log/VelvLog1.txt"));
    EXPECT_TRUE(log.contains(u"\r\n作業を中断しました。\r\n")) << log.toStdString();
    if (logind) {
        EXPECT_TRUE(logind->WaitForCall(u"Released"_s));
    }
    EXPECT_FALSE(QFileInfo::exists(socket));
    EXPECT_FALSE(QFileInfo::exists(socket + u".lock"));

    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readInteger(u"System"_s, u"OpenC"_s, 0), 2) << "the quit saved no settings";
    DataRecList.clear();
    ASSERT_TRUE(LoadSystemSettings());
    ASSERT_EQ(DataRecList.count(), 1);
    EXPECT_EQ(DataRecList.at(0).MirrorPath, mirror);
}

} // namespace
