/*
 * Defines the dialog in/out values that the header declares.
 */
#include "settings/DialogValues.h"

namespace velv {

QString DialogPath;
QString DialogPath2;
QString DialogList;

} // namespace velv
