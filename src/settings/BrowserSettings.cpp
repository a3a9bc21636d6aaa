#include "settings/BrowserSettings.h"

#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/StandardFolders.h"
#include "settings/SystemSettingsKeys.h"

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
    IniFile ini(SettingsIniPath);
    ini.load(); // an unreadable file is replaced; only keys of others would be lost
    WriteSection(ini, kFileOpenSection, SystemSettings);
    if (ini.save()) return true;
    InfoBox(QStringLiteral("Error:FO003"));
    return false;
}

} // namespace velv
