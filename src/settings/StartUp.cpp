#include "settings/StartUp.h"

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/SafeRead.h"
#include "platform/StandardFolders.h"
#include "settings/SystemSettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velv {

bool TaskModeF = false;
bool QuitRequestedF = false;
bool EndSessionF = false;
bool AppHiddenF = false;
bool NoWatcherF = false;

bool ResolveFolders()
{
    ResolveStandardFolders();
    ProgramDir = ResolveProgramDir();
    SettingsDir = MakeSettingsDir();
    SettingsIniPath = SettingsDir.isEmpty() ? QString() : SettingsDir + u"Velv.ini";
    return !ProgramDir.isEmpty() && !SettingsDir.isEmpty();
}

bool DeleteAllFiles(const QString& folder, bool recurse)
{
    if (folder.isEmpty()) return false; // QDir would take the current folder
    // Without its trailing "/" the path names a link itself, not the folder it points to.
    const QString path = QDir::cleanPath(folder);
    if (QFileInfo(path).isSymLink()) return QFile::remove(path);
    bool ok = true;
    QDir dir(path);
    const auto hiddenToo = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | hiddenToo))
        QFile::remove(file.absoluteFilePath());
    // A link to a folder is listed as a file above only when broken; remove live ones
    // as links so their targets are never entered.
    for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | hiddenToo)) {
        if (sub.isSymLink())
            QFile::remove(sub.absoluteFilePath());
        else if (recurse && ok)
            ok = DeleteAllFiles(sub.absoluteFilePath(), true);
    }
    dir.rmdir(dir.absolutePath());
    return ok;
}

bool MigrateOldInstallation()
{
    const QString vendor = DocumentsDir + QString::fromUtf16(kOldVendorDir);
    const QString old = vendor + u"/Velv/";
    if (DocumentsDir.isEmpty() || !QFileInfo(old).isDir()) return false;
    bool allCopied = true;
    for (const char16_t* name :
         {u"Velv.ini", u"Velv_data.ini", u"FilterList.ini", u"BackUpFileList.ini"}) {
        const QString source = old + QString::fromUtf16(name);
        QByteArray bytes;
        const OwnFileRead read = ReadOwnFile(source, bytes);
        if (read == OwnFileRead::Missing) continue;
        if (read != OwnFileRead::Ok) InfoBox(OwnFileProblemText(source, read));
        // Written whole beside the target and renamed, so the old settings are replaced
        // only by a whole copy.
        const bool copied = read == OwnFileRead::Ok &&
                            WriteFileReplacing(SettingsDir + QString::fromUtf16(name), bytes) == 0;
        if (!copied) allCopied = false;
    }
    // The old folder holds the only copy of a file that could not be moved: keep it,
    // and try again at the next start.
    if (!allCopied) return false;
    DeleteAllFiles(old, true);
    QDir().rmdir(vendor);
    return true;
}

StartSwitches ReadStartSwitches(bool migrated)
{
    StartSwitches switches;
    IniFile ini(SettingsIniPath);
    if (!ini.load()) {
        InfoBox(QStringLiteral("Error:AP001"));
        return switches;
    }
    // The whole section is read for three of its values so that their keys stay in the one
    // table; the settings proper are loaded later, with the main window.
    TSystemSettings stored;
    ReadSection(ini, kSystemSection, stored);
    switches.TrayModeF = stored.TrayModeF;
    switches.StartVisible = stored.StartVisible;
    switches.AppOpenAutoExecF = stored.AppOpenAutoExecF;
    if (migrated) {
        TSystemSettings restarted;
        restarted.StartCount = 1;
        WriteKey(ini, QString::fromUtf16(kSystemSection.name), kStartCountKey, restarted);
        if (!ini.save()) InfoBox(QStringLiteral("Error:AP001"));
    }
    return switches;
}

bool IsPreviewArgument(const QString& secondArgument)
{
    return secondArgument.compare(u"/preview", Qt::CaseInsensitive) == 0;
}

bool IsTaskArgument(const QString& firstArgument)
{
    return firstArgument.compare(u"/t", Qt::CaseInsensitive) == 0;
}

} // namespace velv
