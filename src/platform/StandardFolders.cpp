#include "platform/StandardFolders.h"

#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace velv {

QString ProgramDir;
QString SettingsDir;
QString SettingsIniPath;
QString DocumentsDir;
QString RoamingAppDataDir;
QString LocalAppDataDir;
QString ProgramDataDir;
QString ProgramFilesDir;
QString WindowsDir;
QString StartDir;

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the default
// below the home folder; empty when neither can be had. Never the disk root: a folder
// there is shared by every user of the machine (Qt answers "/" for a missing home).
QString XdgFolder(const char* variable, const QString& underHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return WithSlash(QDir::cleanPath(value));
    const QString home = QDir::cleanPath(QDir::homePath());
    if (home.isEmpty() || !QDir::isAbsolutePath(home) || home == u"/") return {};
    return WithSlash(QDir::cleanPath(home + u'/' + underHome));
}

QString DocumentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? CurrentDriveRoot() : WithSlash(QDir::cleanPath(docs));
}

} // namespace

QString WithSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/')) return folder;
    return folder + u'/';
}

QString CurrentDriveRoot()
{
    return QStringLiteral("/");
}

void ResolveStandardFolders()
{
    ProgramDataDir = QStringLiteral("/etc/xdg/");
    DocumentsDir = DocumentsFolder();
    RoamingAppDataDir = XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
    LocalAppDataDir = XdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
    ProgramFilesDir = QStringLiteral("/opt/");
    WindowsDir = QStringLiteral("/");
    StartDir = WithSlash(QDir::currentPath());
}

QString ResolveProgramDir()
{
    const QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty()) {
        InfoBox(QStringLiteral("Velvaneが正しくｲﾝｽﾄｰﾙされていません。"));
        return {};
    }
    return WithSlash(dir);
}

QString FindHelpDir(const QString& programDir)
{
    if (programDir.isEmpty()) return {};
    for (const QString& candidate :
         {QString(programDir + u"help/"), QString(programDir + u"../share/velvane/help/")}) {
        if (QFileInfo(candidate + u"index.html").isFile())
            return WithSlash(QDir::cleanPath(candidate));
    }
    return {};
}

QString MakeSettingsDir()
{
    // Without a settings folder of the user's own the program does not start: settings kept
    // anywhere else (the disk root, as once) could be read and pre-set by another user.
    if (RoamingAppDataDir.isEmpty()) {
        InfoBox(QStringLiteral("Error:ｼｽﾃﾑﾌｧｲﾙの保存先を作成できません。\r"
                               "ﾎｰﾑﾌｫﾙﾀﾞも XDG_CONFIG_HOME もありません。"));
        return {};
    }
    const QString path = RoamingAppDataDir + QString::fromUtf16(kSettingsSubDir);
    const QFileInfo info(path);
    const bool occupiedByFile = info.exists() && !info.isDir();
    if (occupiedByFile || !QDir().mkpath(path)) {
        InfoBox(u"Error:ｼｽﾃﾑﾌｧｲﾙの保存先を作成できません。\r" + path);
        return {};
    }
    return WithSlash(path);
}

} // namespace velv
