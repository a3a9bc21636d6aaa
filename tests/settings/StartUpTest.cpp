/*
 * Tests start-up work that runs before the settings load: moving files from an older folder under
 * Documents into the settings folder, reading the start switches from "Velv.ini", recognising the
 * task argument, and deleting a folder tree. The fixture points the Documents and settings folders
 * at fresh temporary folders, so each test starts with no files. mOld holds the older folder's
 * path, and the tests fill it before calling MigrateOldInstallation.
 */
#include "settings/StartUp.h"

#include "common/TestSupport.h"
#include "platform/IniFile.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace velv;
using namespace velv::test;

namespace {

class StartUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DocumentsDir = MakeTempDir(QStringLiteral("Documents"));
        SettingsDir = MakeTempDir(QStringLiteral("settings"));
        SettingsIniPath = SettingsDir + u"Velv.ini";
        // Ends in a slash so that file names can be appended directly.
        mOld = DocumentsDir + u"QuillbySoftWare/Velv/";
    }
    QString mOld;
};

// The old list replaces the current one, a file that was missing in the old folder is not created,
// and the whole old tree is removed, its parent included. A second migration then finds nothing to
// move.
TEST_F(StartUpTest, MigrationCopiesWhatExistsRemovesOldFolderAndRestartsCounter)
{
    WriteFile(mOld + u"Velv_data.ini", "old list");
    WriteFile(mOld + u"other.txt", "x");
    WriteFile(mOld + u"sub/deep.txt", "y");
    WriteFile(SettingsDir + u"Velv_data.ini", "current list");
    WriteFile(SettingsIniPath, "[System]\nOpenC=57\nTrayModeF=1\n");

    ASSERT_TRUE(MigrateOldInstallation());
    EXPECT_EQ(ReadFile(SettingsDir + u"Velv_data.ini"), QByteArray("old list"));
    EXPECT_FALSE(QFileInfo::exists(SettingsDir + u"FilterList.ini"));
    EXPECT_FALSE(QFileInfo::exists(DocumentsDir + u"QuillbySoftWare"));

    ScopedResponder responder;
    // With true, the counter is written back as 1 although the file held 57, while the tray flag
    // from the file is kept.
    const StartSwitches switches = ReadStartSwitches(true);
    EXPECT_TRUE(switches.TrayModeF);
    EXPECT_TRUE(switches.StartVisible);
    EXPECT_FALSE(switches.AppOpenAutoExecF);
    IniFile ini(SettingsIniPath);
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readInteger(QStringLiteral("System"), QStringLiteral("OpenC"), 0), 1);
    EXPECT_TRUE(responder.texts().isEmpty());
    // Nothing left to move at the next start.
    EXPECT_FALSE(MigrateOldInstallation());
}

// The old folder is a symbolic link: the link is removed but its target and the files in it
// survive, and the list is still copied through the link.
TEST_F(StartUpTest, MigrationRemovesALinkedOldFolderButNotWhatItPointsTo)
{
    const QString real = DocumentsDir + u"elsewhere/";
    WriteFile(real + u"Velv_data.ini", "old list");
    WriteFile(real + u"other.txt", "x");
    QDir().mkpath(DocumentsDir + u"QuillbySoftWare");
    ASSERT_TRUE(QFile::link(real, DocumentsDir + u"QuillbySoftWare/Velv"));

    ASSERT_TRUE(MigrateOldInstallation());
    EXPECT_EQ(ReadFile(SettingsDir + u"Velv_data.ini"), QByteArray("old list"));
    EXPECT_FALSE(QFileInfo(DocumentsDir + u"QuillbySoftWare/Velv").isSymLink());
    EXPECT_EQ(ReadFile(real + u"Velv_data.ini"), QByteArray("old list"));
    EXPECT_EQ(ReadFile(real + u"other.txt"), QByteArray("x"));
    EXPECT_FALSE(MigrateOldInstallation());
}

TEST_F(StartUpTest, MigrationKeepsTheOldFolderWhenAFileCannotBeMoved)
{
    // The copy fails, so the function reports failure and the old file keeps its bytes for the
    // next attempt.
    WriteFile(mOld + u"Velv.ini", "[System]\n");
    // A folder where the settings file should go: the copy cannot replace it.
    QDir().mkpath(SettingsDir + u"Velv.ini/blocked");
    EXPECT_FALSE(MigrateOldInstallation());
    EXPECT_EQ(ReadFile(mOld + u"Velv.ini"), QByteArray("[System]\n"));
}

// With no file, the defaults apply and nothing is shown. Values in the file override them. A path
// that cannot be read keeps the defaults and shows the single "Error:AP001" message.
TEST_F(StartUpTest, SwitchesDefaultWithoutFileAndReportUnreadableFile)
{
    ScopedResponder responder;
    StartSwitches switches = ReadStartSwitches(false);
    EXPECT_FALSE(switches.TrayModeF);
    EXPECT_TRUE(switches.StartVisible);
    EXPECT_TRUE(responder.texts().isEmpty());

    WriteFile(SettingsIniPath, "[System]\nStartVisible=0\nAppOpenAutoExecF=1\n");
    switches = ReadStartSwitches(false);
    EXPECT_FALSE(switches.StartVisible);
    EXPECT_TRUE(switches.AppOpenAutoExecF);

    QFile::remove(SettingsIniPath);
    QDir().mkpath(SettingsIniPath); // a folder cannot be read as the settings file
    switches = ReadStartSwitches(false);
    EXPECT_TRUE(switches.StartVisible);
    EXPECT_EQ(responder.texts(), QStringList{QStringLiteral("Error:AP001")});
}

TEST(StartUp, TaskArgumentIgnoresCase)
{
    // Only "/t" matches, in either case; a longer text or an empty one does not.
    EXPECT_TRUE(IsTaskArgument(QStringLiteral("/t")));
    EXPECT_TRUE(IsTaskArgument(QStringLiteral("/T")));
    EXPECT_FALSE(IsTaskArgument(QStringLiteral("/tt")));
    EXPECT_FALSE(IsTaskArgument(QString()));
}

TEST(StartUp, DeleteAllFilesRemovesLinksNotTheirTargets)
{
    const QString root = MakeTempDir(QStringLiteral("del"));
    WriteFile(root + u"keep/precious.txt", "p");
    WriteFile(root + u"gone/a/b.txt", "b");
    // One link points to a folder and one to a file, both outside the tree being deleted.
    QFile::link(root + u"keep", root + u"gone/link");
    QFile::link(root + u"keep/precious.txt", root + u"gone/a/filelink");
    EXPECT_TRUE(DeleteAllFiles(root + u"gone", true));
    EXPECT_FALSE(QFileInfo::exists(root + u"gone"));
    EXPECT_EQ(ReadFile(root + u"keep/precious.txt"), QByteArray("p"));

    // The folder given is itself a link: only the link goes.
    ASSERT_TRUE(QFile::link(root + u"keep", root + u"linked"));
    // The trailing slash must not make the delete follow the link into its target.
    EXPECT_TRUE(DeleteAllFiles(root + u"linked/", true));
    EXPECT_FALSE(QFileInfo(root + u"linked").isSymLink());
    EXPECT_EQ(ReadFile(root + u"keep/precious.txt"), QByteArray("p"));
}

} // namespace
