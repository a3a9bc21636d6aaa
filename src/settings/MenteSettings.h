#pragma once
// The maintenance dialog's two settings in the system settings file, in a section of their
// own: the keeping period as typed and the renamed-folder option. Read when the dialog opens
// and written when it closes, so the rest of the file is left as it is.

#include <QString>

namespace velv {

struct TMenteSettings
{
    QString FDELDay = QStringLiteral("14");
    bool RenameFolderDelRejF = true;

    friend bool operator==(const TMenteSettings&, const TMenteSettings&) = default;
};

// False when the file could not be read; `out` keeps the defaults then.
bool ReadMenteSettings(TMenteSettings& out);
// False when the file could not be written.
bool WriteMenteSettings(const TMenteSettings& settings);

} // namespace velv
