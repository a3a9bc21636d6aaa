// The program as a desktop user receives it: the desktop entry and metainfo pass the
// desktop's own validators, and the Debian package unpacked into a scratch root holds the
// program, its help and its icons, and its binary runs a scheduled copy.

#include "TaskSettings.h"
#include "common/TestSupport.h"
#include "platform/StandardFolders.h"
#include "settings/DataRec.h"
#include "settings/StartUp.h"
#include "settings/SystemSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace velv;
using namespace velv::test;

namespace {

// The source root lies two folders above the fixtures. The build folder is the built executable's
// own folder, where cpack runs.
const QString kSourceDir = QDir::cleanPath(QStringLiteral(VELV_FIXTURES "/../.."));
const QString kBuildDir = QFileInfo(QStringLiteral(VELVANE_EXE)).absolutePath();

struct ToolRun
{
    int code = -1;
    QByteArray output;
};

ToolRun RunTool(const QString& program, const QStringList& args, const QString& workDir = {})
{
    // Merged channels keep a tool's errors and its output in one text for the failure message.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty()) process.setWorkingDirectory(workDir);
    process.start(program, args);
    // A tool that does not start, takes over 180 seconds or crashes gives code -1. A tool that
    // does not start or runs out of time also gives empty output.
    if (!process.waitForStarted() || !process.waitForFinished(180000)) return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAll()};
}

TEST(Desktop, EntryAndMetainfoValidate)
{
    const QString desktop = kSourceDir + u"/resources/desktop/jp.brindle.Velvane.desktop";
    const QString metainfo = kSourceDir + u"/resources/desktop/jp.brindle.Velvane.metainfo.xml";
    const QString validate =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    // A made-up address sends a user nowhere: what is not real is left out.
    for (const QString& file : {desktop, metainfo})
        EXPECT_FALSE(ReadFile(file).contains("example.")) << file.toStdString();
    if (validate.isEmpty() && appstream.isEmpty())
        GTEST_SKIP() << "neither desktop-file-validate nor appstreamcli is installed";
    // Started by D-Bus activation under the entry's name: the entry says so, and the service
    // file owns that name.
    EXPECT_TRUE(ReadFile(desktop).contains("\nDBusActivatable=true\n"));
    const QByteArray service =
        ReadFile(kSourceDir + u"/resources/desktop/jp.brindle.Velvane.service.in");
    EXPECT_TRUE(service.startsWith("[D-BUS Service]\nName=jp.brindle.Velvane\nExec="))
        << service.toStdString();
    if (!validate.isEmpty()) {
        const ToolRun run = RunTool(validate, {desktop});
        // desktop-file-validate must print nothing at all, so its warnings fail the test as well
        // as its errors.
        EXPECT_EQ(run.code, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.trimmed().isEmpty()) << run.output.toStdString();
    }
    if (!appstream.isEmpty()) {
        const ToolRun run =
            RunTool(appstream, {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                QStringLiteral("--explain"), metainfo});
        EXPECT_EQ(run.code, 0) << run.output.toStdString();
    }
}

QStringList FilesBelow(const QString& root)
{
    // Gives the file paths below root relative to it, sorted, so the failure message lists them in
    // a fixed order.
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(root.size());
    files.sort();
    return files;
}

TEST(Desktop, PackageInstallsIntoAScratchRootAndRunsTheTask)
{
    for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    const QString out = MakeTempDir(QStringLiteral("package"));
    const ToolRun pack = RunTool(
        QStringLiteral("cpack"),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out}, kBuildDir);
    ASSERT_EQ(pack.code, 0) << pack.output.toStdString();
    const QStringList debs = QDir(out).entryList({QStringLiteral("velvane_*.deb")});
    // Exactly one package must appear in the fresh output folder. Its name is then used for every
    // dpkg-deb call.
    ASSERT_EQ(debs.size(), 1) << pack.output.toStdString();

    const ToolRun info = RunTool(QStringLiteral("dpkg-deb"),
                                 {QStringLiteral("-f"), out + debs[0], QStringLiteral("Depends")});
    // Platform plugins are loaded, not linked: without them named the program aborts at once.
    for (const char* plugin : {"libqt6widgets6", "qt6-qpa-plugins", "qt6-wayland"})
        EXPECT_TRUE(info.output.contains(plugin)) << info.output.toStdString();
    const ToolRun maintainer =
        RunTool(QStringLiteral("dpkg-deb"),
                {QStringLiteral("-f"), out + debs[0], QStringLiteral("Maintainer")});
    // The Maintainer field must be neither empty nor a made-up address.
    EXPECT_FALSE(maintainer.output.trimmed().isEmpty() || maintainer.output.contains("example."))
        << maintainer.output.toStdString();

    const QString root = MakeTempDir(QStringLiteral("root"));
    // dpkg-deb -x unpacks the package into the scratch root without installing it into the system.
    ASSERT_EQ(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), out + debs[0], root}).code,
              0);
    const QStringList files = FilesBelow(root);
    for (const char16_t* expected :
         {u"usr/bin/velvane", u"usr/share/velvane/help/index.html",
          u"usr/share/applications/jp.brindle.Velvane.desktop",
          u"usr/share/metainfo/jp.brindle.Velvane.metainfo.xml",
          u"usr/share/dbus-1/services/jp.brindle.Velvane.service",
          u"usr/share/icons/hicolor/scalable/apps/velvane.svg",
          u"usr/share/icons/hicolor/16x16/apps/velvane.png",
          u"usr/share/icons/hicolor/256x256/apps/velvane.png", u"usr/share/man/man1/velvane.1",
          u"usr/share/man/ja/man1/velvane.1"})
        EXPECT_TRUE(files.contains(QString::fromUtf16(expected))) << files.join(u' ').toStdString();
    // No path in the package may contain "/build".
    EXPECT_FALSE(files.filter(QStringLiteral("/build")).size()) << "nothing of the build folder";
    // The bus starts the program where the package puts it.
    const QByteArray service =
        ReadFile(root + u"usr/share/dbus-1/services/jp.brindle.Velvane.service");
    EXPECT_TRUE(service.contains("\nExec=/usr/bin/velvane\n")) << service.toStdString();

    ASSERT_TRUE(ResolveFolders());
    const QString target = MakeTempDir(QStringLiteral("work"));
    const QString mirror = MakeTempDir(QStringLiteral("mirror"));
    WriteFile(target + u"a.dwg", "drawing a");
    // The settings written for target and mirror are what the installed binary's scheduled copy
    // runs on.
    ASSERT_TRUE(WriteTaskSettings(target, mirror));
    QProcess velvane;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the binary start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    velvane.setProcessEnvironment(env);
    velvane.start(root + u"usr/bin/velvane", {QStringLiteral("/t")});
    ASSERT_TRUE(velvane.waitForStarted());
    ASSERT_TRUE(velvane.waitForFinished(60000)) << "the installed velvane /t did not end";
    EXPECT_EQ(velvane.exitCode(), 0) << velvane.readAllStandardError().toStdString();
    // The task copied the drawing into the mirror with its bytes unchanged.
    EXPECT_EQ(ReadFile(mirror + u"a.dwg"), QByteArray("drawing a"));
}

} // namespace
