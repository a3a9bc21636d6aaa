/*
 * Turns any exception a form throws into its error box and a refusal; RunModalForm brackets that
 * with trayOff(true) and trayOff(false).
 */
#include "gui/ModalForm.h"

#include "platform/MessageBox.h"

namespace velv {

bool RunGuarded(const QString& errorCode, const std::function<bool()>& form)
{
    try {
        return form();
    } catch (...) {
        InfoBox(errorCode);
        return false;
    }
}

bool RunModalForm(const std::function<void(bool off)>& trayOff, const QString& errorCode,
                  const std::function<bool()>& form)
{
    trayOff(true);
    const bool accepted = RunGuarded(errorCode, form);
    // Reached after every form, because RunGuarded catches all exceptions.
    trayOff(false);
    return accepted;
}

} // namespace velv
