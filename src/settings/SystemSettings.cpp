#include "settings/SystemSettings.h"

#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/StandardFolders.h"
#include "platform/TextFile.h"
#include "settings/BackupListFile.h"
#include "settings/SystemSettingsKeys.h"

#include <QFileInfo>
#include <algorithm>

namespace velv {

TSystemSettings SystemSettings;

namespace {

QString GlobalFilterKey(int row)
{
    return QStringLiteral("GlFilttext%1").arg(row + 1);
}

void ReadSections(const IniFile& ini, TSystemSettings& s)
{
    ReadSection(ini, kSystemSection, s);
    ReadSection(ini, kMenteSection, s.Mente);
    // Until the file browser saves its own, it opens where the main window is.
    s.FileOpenTop = s.WindowTop;
    s.FileOpenLeft = s.WindowLeft;
    ReadSection(ini, kFileOpenSection, s);
}

void ReadGlobalFilters(const IniFile& ini)
{
    const QString system = QString::fromUtf16(kSystemSection.name);
    const Tfilttext defaults = DefaultGlobalFilters();
    for (int row = 0; row < 7; ++row) {
        const QString key = GlobalFilterKey(row);
        GlobalFilters[row] = ini.hasKey(system, key)
                                 ? SplitFilterRow(ini.readString(system, key, {}))
                                 : defaults[row];
    }
}

// An unreadable history is reported but costs nothing else: the backups still load.
void ReadFilterHistory()
{
    QStringList lines;
    if (ReadSettingsLines(FilterListPath(), lines) == ReadResult::Failed) {
        InfoBox(QStringLiteral("Error:MA005_002"));
        return;
    }
    lines.removeAll(QString());
    SystemSettings.FilterHistory = lines;
}

// The window is kept where at least 100 pixels of it stay on the virtual screen.
QPoint KeptOnScreen(const QRect& normalRect, const QRect& screen)
{
    const int maxLeft = screen.x() + screen.width() - 100;
    const int maxTop = screen.y() + screen.height() - 100;
    return {std::max(std::min(normalRect.left(), maxLeft), screen.left()),
            std::max(std::min(normalRect.top(), maxTop), screen.top())};
}

void WriteSystemSection(IniFile& ini, const TSystemSettings& s, const QRect& normalRect,
                        const QRect& virtualScreen)
{
    TSystemSettings saved = s;
    saved.SettingsVersion = kSettingsFormatVersion;
    const QPoint topLeft = KeptOnScreen(normalRect, virtualScreen);
    saved.WindowTop = topLeft.y();
    saved.WindowLeft = topLeft.x();
    saved.WindowWidth = normalRect.width();
    saved.WindowHeight = normalRect.height();
    WriteSection(ini, kSystemSection, saved);
    const QString system = QString::fromUtf16(kSystemSection.name);
    for (int row = 0; row < 7; ++row)
        ini.writeString(system, GlobalFilterKey(row), JoinFilterRow(GlobalFilters[row]));
}

bool WriteFilterHistory()
{
    const QString path = FilterListPath();
    if (WriteTextLinesUtf8Bom(path, SystemSettings.FilterHistory)) return true;
    InfoBox(path + u'\r' + u"の書き込みに失敗しました。");
    return false;
}

} // namespace

QString FilterListPath()
{
    return SettingsDir + u"FilterList.ini";
}

int Config1Of(const TSystemSettings& settings)
{
    return PackFlags(settings, kConfig1Bits);
}

void SetConfig1(TSystemSettings& settings, int config1)
{
    UnpackFlags(settings, kConfig1Bits, config1);
}

bool LoadSystemSettings()
{
    SystemSettings = TSystemSettings{};
    GlobalFilters = DefaultGlobalFilters();
    IniFile ini(SettingsIniPath);
    // Unreadable settings cost their own values only: the defaults stand in, and the
    // backups are still loaded below.
    const bool read = ini.load();
    if (read) {
        ReadSections(ini, SystemSettings);
        ReadGlobalFilters(ini);
    } else {
        InfoBox(QStringLiteral("Error:MA005_000"));
    }
    ReadFilterHistory();
    // The backup-data flag only records that a list was saved, and it is gone with a lost
    // or damaged "Velv.ini"; a list that is there is the user's backups all the same. A
    // scheduled run that skipped it would silently stop backing up.
    if (!SystemSettings.SetupDoneF && !QFileInfo::exists(BackupListPath())) return true;
    if (!LoadBackupList()) return false;
    // Settings that could not be read at all keep every default until they are saved; the
    // main window takes the loaded list as set up.
    if (read) SystemSettings.SetupDoneF = true;
    return true;
}

bool SaveSystemSettings(const QRect& normalRect, const QRect& virtualScreen)
{
    if (EndWithoutSavingF) return false;
    IniFile ini(SettingsIniPath);
    ini.load(); // an unreadable file is replaced; only keys of others would be lost
    // The maintenance and file browser sections are written by their own dialogs; until the
    // browser saves, its position keeps following the main window's.
    WriteSystemSection(ini, SystemSettings, normalRect, virtualScreen);
    bool written = WriteFilterHistory();
    if (!ini.save()) {
        InfoBox(QStringLiteral("Error:MA006"));
        written = false;
    }
    // An empty list would read as a broken one at the next start; the main window always
    // keeps at least one backup, so there is nothing worth writing then.
    if (DataRecList.count() == 0) return written;
    return SaveBackupList() && written;
}

} // namespace velv
