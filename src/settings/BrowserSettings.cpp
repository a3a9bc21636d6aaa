#include "settings/BrowserSettings.h"

#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/StandardFolders.h"
#include "settings/PixelScale.h"
#include "settings/SystemSettings.h"

namespace velv {

void AddToFilterHistory(QStringList& history, const QString& text)
{
    if (text.isEmpty()) return;
    history.removeAll(text);
    history.prepend(text);
    while (history.size() > kMaxFilterHistory)
        history.removeLast();
}

bool SaveFileOpenSettings()
{
    const TSystemSettings& s = SystemSettings;
    const QString section = QStringLiteral("FileOpenDlg");
    IniFile ini(SettingsIniPath);
    ini.load(); // an unreadable file is replaced; only keys of others would be lost
    const auto write = [&](const char16_t* key, int value) {
        ini.writeInteger(section, QString::fromUtf16(key), value);
    };
    write(u"top", s.FileOpenTop);
    write(u"left", s.FileOpenLeft);
    write(u"width", To96Dpi(s.FileOpenWidth, DpiScaleX));
    write(u"height", To96Dpi(s.FileOpenHeight, DpiScaleY));
    write(u"ColumWidth1", To96Dpi(s.FileOpenColumWidth1, DpiScaleX));
    write(u"ColumWidth2", To96Dpi(s.FileOpenColumWidth2, DpiScaleX));
    write(u"ColumWidth3", To96Dpi(s.FileOpenColumWidth3, DpiScaleX));
    write(u"SplitterPos", s.FileOpenSplitterPos);
    ini.writeBool(section, QStringLiteral("AfterCloseF"), s.FileOpenAfterCloseF);
    if (ini.save()) return true;
    InfoBox(QStringLiteral("Error:FO003"));
    return false;
}

} // namespace velv
