#pragma once
// The sections of "Velv.ini" as key tables. The program's settings, the file browser and the
// maintenance dialog all read and write through these, so each key is named here only.

#include "settings/SettingsKeys.h"
#include "settings/SystemSettings.h"

namespace velv {

// The main section. The window geometry is written from what the caller puts into the
// record; the global filter rows are no members and are handled by the settings' loader.
extern const SettingsSection<TSystemSettings> kSystemSection;
// The file browser's window. Its position defaults to the main window's, which the loader
// puts into the record before reading.
extern const SettingsSection<TSystemSettings> kFileOpenSection;
extern const SettingsSection<TMenteSettings> kMenteSection;

// The main section's start counter, which a moved installation starts again.
extern const SettingKey<TSystemSettings> kStartCountKey;

// The bits of the main section's packed option word.
extern const FlagBits<TSystemSettings> kConfig1Bits;

} // namespace velv
