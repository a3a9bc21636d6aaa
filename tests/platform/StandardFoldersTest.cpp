/*
 * Checks how ResolveStandardFolders fills the global folder strings from the XDG environment, each
 * ending in exactly one slash. It also checks how MakeSettingsDir creates the settings folder
 * below RoamingAppDataDir, and how it returns an empty string and sends a message to the responder
 * when it cannot. The tests write those globals and the environment directly, so they resolve the
 * folders again afterwards.
 */
#include "platform/StandardFolders.h"

#include "common/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace velv;
using namespace velv::test;

namespace {

TEST(StandardFolders, FollowTheXdgFoldersWithOneTrailingSlash)
{
    ResolveStandardFolders();
    // cleanPath drops any trailing slash, so the expectation adds back exactly one.
    EXPECT_EQ(RoamingAppDataDir, QDir::cleanPath(qEnvironmentVariable("XDG_CONFIG_HOME")) + u'/');
    EXPECT_EQ(LocalAppDataDir, QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME")) + u'/');
    EXPECT_TRUE(DocumentsDir.startsWith(QDir::homePath()));
    EXPECT_TRUE(DocumentsDir.endsWith(u'/'));
    EXPECT_FALSE(DocumentsDir.endsWith(u"//"));
    EXPECT_EQ(WindowsDir, u"/");
    EXPECT_EQ(StartDir, QDir::currentPath() + u'/');
}

TEST(StandardFolders, SettingsFolderIsCreatedBelowRoamingData)
{
    ResolveStandardFolders();
    ScopedResponder responder;
    const QString dir = MakeSettingsDir();
    EXPECT_EQ(dir, RoamingAppDataDir + u"Brindle SoftWare/Velv/");
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_TRUE(responder.texts().isEmpty());
}

// A settings folder that cannot be had is an error, never one at the disk root, where any
// user of the machine could have made it first and pre-set the settings.
TEST(StandardFolders, SettingsFolderThatCannotBeMadeIsAnErrorNotTheDiskRoot)
{
    // A plain file where the folder should be makes creation fail; that file must be left as it
    // was.
    RoamingAppDataDir = MakeTempDir(QStringLiteral("roaming"));
    WriteFile(RoamingAppDataDir + u"Brindle SoftWare/Velv", "not a folder");
    ScopedResponder responder;
    EXPECT_EQ(MakeSettingsDir(), QString());
    EXPECT_EQ(responder.texts(), QStringList{u"Error:ｼｽﾃﾑﾌｧｲﾙの保存先を作成できません。\r" +
                                             RoamingAppDataDir + u"Brindle SoftWare/Velv"});
    EXPECT_EQ(ReadFile(RoamingAppDataDir + u"Brindle SoftWare/Velv"), QByteArray("not a folder"));

    // Without a home folder or XDG_CONFIG_HOME (Qt then answers "/" for the home).
    const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
    // The variables are put back at once; only the folders resolved while they were unset are
    // checked below.
    qunsetenv("HOME");
    qunsetenv("XDG_CONFIG_HOME");
    ResolveStandardFolders();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    EXPECT_EQ(RoamingAppDataDir, QString());
    EXPECT_EQ(MakeSettingsDir(), QString());
    // The empty roaming folder gives a second message instead of a folder at the root.
    EXPECT_EQ(responder.texts().size(), 2);
    // Resolved again so later tests see the real folders.
    ResolveStandardFolders();
}

TEST(StandardFolders, WithSlashAddsExactlyOne)
{
    EXPECT_EQ(WithSlash(QString()), QString());
    EXPECT_EQ(WithSlash(QStringLiteral("/a")), u"/a/");
    EXPECT_EQ(WithSlash(QStringLiteral("/a/")), u"/a/");
}

} // namespace

TEST(StandardFolders, HelpIsFoundInTheBuildFolderAndWhenInstalled)
{
    const QString root = MakeTempDir(QStringLiteral("prefix"));
    QDir().mkpath(root + u"bin");
    EXPECT_EQ(FindHelpDir(root + u"bin/"), QString()) << "no help anywhere";
    WriteFile(root + u"share/velvane/help/index.html", "<html/>");
    // With the program in bin/, the installed help is looked for in share/velvane/help/ beside
    // bin, once its index.html exists.
    EXPECT_EQ(FindHelpDir(root + u"bin/"), root + u"share/velvane/help/");
    WriteFile(root + u"bin/help/index.html", "<html/>");
    EXPECT_EQ(FindHelpDir(root + u"bin/"), root + u"bin/help/") << "the build folder wins";
    EXPECT_EQ(FindHelpDir(QString()), QString());
}
