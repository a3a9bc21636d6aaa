#include "settings/MenteSettings.h"

#include "platform/IniFile.h"
#include "platform/StandardFolders.h"
#include "settings/SystemSettings.h"

namespace velv {

namespace {

const QString kMente = QStringLiteral("Mentenance");
const QString kDays = QStringLiteral("FDELDay");
const QString kRenamed = QStringLiteral("RenameFolderDelRejF");

} // namespace

bool ReadMenteSettings(TMenteSettings& out)
{
    out = {};
    IniFile ini(SettingsIniPath);
    if (!ini.load()) return false;
    out.FDELDay = ini.readString(kMente, kDays, out.FDELDay);
    out.RenameFolderDelRejF = ini.readBool(kMente, kRenamed, out.RenameFolderDelRejF);
    return true;
}

bool WriteMenteSettings(const TMenteSettings& settings)
{
    IniFile ini(SettingsIniPath);
    // An unreadable file is not replaced by one that holds only these two keys.
    if (!ini.load()) return false;
    ini.writeString(kMente, kDays, settings.FDELDay);
    ini.writeBool(kMente, kRenamed, settings.RenameFolderDelRejF);
    if (!ini.save()) return false;
    // The program's copy follows, so a later save of the system settings agrees.
    SystemSettings.FDELDay = settings.FDELDay;
    SystemSettings.RenameFolderDelRejF = settings.RenameFolderDelRejF;
    return true;
}

} // namespace velv
