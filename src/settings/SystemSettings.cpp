#include "settings/SystemSettings.h"

#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/StandardFolders.h"
#include "platform/TextFile.h"
#include "settings/BackupListFile.h"
#include "settings/FlagBits.h"
#include "settings/PixelScale.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>

namespace velv {

TSystemSettings SystemSettings;

namespace {

const QString kSystem = QStringLiteral("System");
const QString kMente = QStringLiteral("Mentenance");
const QString kFileOpen = QStringLiteral("FileOpenDlg");

// 0x8000, 0x1000, 0x8 and 0x4 are reserved and always written 0.
constexpr FlagBit<TSystemSettings> kConfig1Bits[] = {
    {0x4000, &TSystemSettings::HelpBlockMenuF}, {0x2000, &TSystemSettings::AppCloseAutoExecF},
    {0x800, &TSystemSettings::RecycleChk},      {0x400, &TSystemSettings::printlev1},
    {0x200, &TSystemSettings::printlev2},       {0x100, &TSystemSettings::printlev3},
    {0x80, &TSystemSettings::printlev4},        {0x40, &TSystemSettings::SetupDoneF},
    {0x20, &TSystemSettings::CloseErrorF},      {0x10, &TSystemSettings::AppAutoSearchF},
    {0x2, &TSystemSettings::AllModeF},          {0x1, &TSystemSettings::ShutdownAfterF},
};

QString GlobalFilterKey(int row)
{
    return QStringLiteral("GlFilttext%1").arg(row + 1);
}

int NotNegative(int value)
{
    return std::max(value, 0);
}

int Coordinate(int value)
{
    return std::clamp(value, -kMaxWindowCoordinate, kMaxWindowCoordinate);
}

int Size(int value)
{
    return std::clamp(value, 0, kMaxWindowCoordinate);
}

int Extent(int value)
{
    return std::clamp(value, 0, kMaxStoredExtent);
}

void ReadSystemSection(const IniFile& ini, TSystemSettings& s)
{
    s.SettingsVersion = ini.readInteger(kSystem, QStringLiteral("Version"), s.SettingsVersion);
    s.HotKeyText = ini.readString(kSystem, QStringLiteral("HotkeyC"), s.HotKeyText);
    s.SolidWorksDir = ini.readString(kSystem, QStringLiteral("SolidWorksPath"), s.SolidWorksDir);
    // Within what a window can have, so that no rectangle built from them overflows.
    s.WindowTop = Size(ini.readInteger(kSystem, QStringLiteral("top"), s.WindowTop));
    s.WindowLeft = Size(ini.readInteger(kSystem, QStringLiteral("left"), s.WindowLeft));
    s.WindowWidth = Size(ToScreenPixels(
        Extent(ini.readInteger(kSystem, QStringLiteral("width"), s.WindowWidth)), DpiScaleX));
    s.WindowHeight = Size(ToScreenPixels(
        Extent(ini.readInteger(kSystem, QStringLiteral("height"), s.WindowHeight)), DpiScaleY));
    // -1 is "none"; anything below has no meaning.
    s.CurrentRecIndex =
        std::max(ini.readInteger(kSystem, QStringLiteral("ActiveTabIndex"), s.CurrentRecIndex), -1);
    // A panel height: the window subtracts it from its own, which must not overflow.
    s.SplitterPos = Extent(ini.readInteger(kSystem, QStringLiteral("SplitterPos"), s.SplitterPos));
    const int opened = NotNegative(ini.readInteger(kSystem, QStringLiteral("OpenC"), 0));
    s.StartCount = opened < INT_MAX ? opened + 1 : INT_MAX;
    // A different Documents folder means another user or machine: the counter starts over.
    if (ini.readString(kSystem, QStringLiteral("MyDocumentdir"), DocumentsDir) != DocumentsDir)
        s.StartCount = 1;
    SetConfig1(s, ini.readInteger(kSystem, QStringLiteral("Config1"), Config1Of(s)));
    s.TrayModeF = ini.readBool(kSystem, QStringLiteral("TrayModeF"), s.TrayModeF);
    s.StartVisible = ini.readBool(kSystem, QStringLiteral("StartVisible"), s.StartVisible);
    s.NotifySuccessF = ini.readBool(kSystem, QStringLiteral("NotifySuccessF"), s.NotifySuccessF);
    s.AppOpenAutoExecF =
        ini.readBool(kSystem, QStringLiteral("AppOpenAutoExecF"), s.AppOpenAutoExecF);
    s.MassDeletionMinimum = std::max(
        kMassDeletionMinimum,
        ini.readInteger(kSystem, QStringLiteral("MassDeletionMinimum"), kMassDeletionMinimum));
}

void ReadDialogSections(const IniFile& ini, TSystemSettings& s)
{
    s.FDELDay = ini.readString(kMente, QStringLiteral("FDELDay"), s.FDELDay);
    s.RenameFolderDelRejF =
        ini.readBool(kMente, QStringLiteral("RenameFolderDelRejF"), s.RenameFolderDelRejF);

    s.FileOpenTop = Coordinate(ini.readInteger(kFileOpen, QStringLiteral("top"), s.WindowTop));
    s.FileOpenLeft = Coordinate(ini.readInteger(kFileOpen, QStringLiteral("left"), s.WindowLeft));
    auto scaled = [&ini](const char16_t* key, int def, double factor) {
        return ToScreenPixels(Extent(ini.readInteger(kFileOpen, QString::fromUtf16(key), def)),
                              factor);
    };
    s.FileOpenWidth = Size(scaled(u"width", s.FileOpenWidth, DpiScaleX));
    s.FileOpenHeight = Size(scaled(u"height", s.FileOpenHeight, DpiScaleY));
    s.FileOpenColumWidth1 = scaled(u"ColumWidth1", s.FileOpenColumWidth1, DpiScaleX);
    s.FileOpenColumWidth2 = scaled(u"ColumWidth2", s.FileOpenColumWidth2, DpiScaleX);
    s.FileOpenColumWidth3 = scaled(u"ColumWidth3", s.FileOpenColumWidth3, DpiScaleX);
    s.FileOpenSplitterPos =
        Extent(ini.readInteger(kFileOpen, QStringLiteral("SplitterPos"), s.FileOpenSplitterPos));
    s.FileOpenAfterCloseF =
        ini.readBool(kFileOpen, QStringLiteral("AfterCloseF"), s.FileOpenAfterCloseF);
}

void ReadGlobalFilters(const IniFile& ini)
{
    const Tfilttext defaults = DefaultGlobalFilters();
    for (int row = 0; row < 7; ++row) {
        const QString key = GlobalFilterKey(row);
        GlobalFilters[row] = ini.hasKey(kSystem, key)
                                 ? SplitFilterRow(ini.readString(kSystem, key, {}))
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
    const QPoint topLeft = KeptOnScreen(normalRect, virtualScreen);
    ini.writeInteger(kSystem, QStringLiteral("Version"), kSettingsFormatVersion);
    ini.writeString(kSystem, QStringLiteral("HotkeyC"), s.HotKeyText);
    ini.writeString(kSystem, QStringLiteral("SolidWorksPath"), s.SolidWorksDir);
    ini.writeInteger(kSystem, QStringLiteral("top"), topLeft.y());
    ini.writeInteger(kSystem, QStringLiteral("left"), topLeft.x());
    ini.writeInteger(kSystem, QStringLiteral("width"), To96Dpi(normalRect.width(), DpiScaleX));
    ini.writeInteger(kSystem, QStringLiteral("height"), To96Dpi(normalRect.height(), DpiScaleY));
    ini.writeInteger(kSystem, QStringLiteral("OpenC"), s.StartCount);
    ini.writeInteger(kSystem, QStringLiteral("SplitterPos"), NotNegative(s.SplitterPos));
    ini.writeInteger(kSystem, QStringLiteral("ActiveTabIndex"), s.CurrentRecIndex);
    ini.writeString(kSystem, QStringLiteral("MyDocumentdir"), DocumentsDir);
    ini.writeInteger(kSystem, QStringLiteral("Config1"), Config1Of(s));
    ini.writeBool(kSystem, QStringLiteral("TrayModeF"), s.TrayModeF);
    ini.writeBool(kSystem, QStringLiteral("StartVisible"), s.StartVisible);
    ini.writeBool(kSystem, QStringLiteral("NotifySuccessF"), s.NotifySuccessF);
    ini.writeBool(kSystem, QStringLiteral("AppOpenAutoExecF"), s.AppOpenAutoExecF);
    for (int row = 0; row < 7; ++row)
        ini.writeString(kSystem, GlobalFilterKey(row), JoinFilterRow(GlobalFilters[row]));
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
        ReadSystemSection(ini, SystemSettings);
        ReadDialogSections(ini, SystemSettings);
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
    // "Mentenance" and "FileOpenDlg" are written by their own dialogs; until one of them
    // saves, the file browser's position keeps following the main window's.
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
