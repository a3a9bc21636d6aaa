#include "settings/MenteSettings.h"

#include "platform/IniFile.h"
#include "platform/StandardFolders.h"
#include "settings/SystemSettings.h"
#include "settings/SystemSettingsKeys.h"

namespace velv {

bool ReadMenteSettings(TMenteSettings& out)
{
    out = {};
    IniFile ini(SettingsIniPath);
    if (!ini.load()) return false;
    ReadSection(ini, kMenteSection, out);
    return true;
}

bool WriteMenteSettings(const TMenteSettings& settings)
{
    IniFile ini(SettingsIniPath);
    // An unreadable file is not replaced by one that holds only these two keys.
    if (!ini.load()) return false;
    WriteSection(ini, kMenteSection, settings);
    if (!ini.save()) return false;
    // The program's copy follows, so a later save of the system settings agrees.
    SystemSettings.Mente = settings;
    return true;
}

} // namespace velv
