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

TEST(StandardFolders, FileInTheWayGivesMessageAndDriveRootFallback)
{
    RoamingAppDataDir = MakeTempDir(QStringLiteral("roaming"));
    WriteFile(RoamingAppDataDir + u"Brindle SoftWare/Velv", "not a folder");
    ScopedResponder responder;
    EXPECT_EQ(MakeSettingsDir(), u"/Brindle SoftWare/Velv/");
    EXPECT_EQ(responder.texts(),
              QStringList{QStringLiteral("Error:ｼｽﾃﾑﾌｧｲﾙの保存先を作成できません。")});
    EXPECT_EQ(ReadFile(RoamingAppDataDir + u"Brindle SoftWare/Velv"), QByteArray("not a folder"));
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
    EXPECT_EQ(FindHelpDir(root + u"bin/"), root + u"share/velvane/help/");
    WriteFile(root + u"bin/help/index.html", "<html/>");
    EXPECT_EQ(FindHelpDir(root + u"bin/"), root + u"bin/help/") << "the build folder wins";
    EXPECT_EQ(FindHelpDir(QString()), QString());
}
