#pragma once
// The restore into a folder the user picks, as the browser and the versions view offer it:
// the folder chooser, then a question before anything already there is replaced.

#include "engine/Restore.h"

class QWidget;

namespace velv {

// Asks for the folder (starting at the files' own place in the target), then, when files
// of those names lie there already, whether to overwrite them (default No; No keeps them
// and restores the others). Empty when the user cancelled or nothing is left to restore.
QList<RestoreItem> PlanElsewhere(QWidget* parent, const QStringList& files, const TDataRec& rec);

} // namespace velv
