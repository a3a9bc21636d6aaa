#pragma once
// The baton marker of a sync pair: a folder holding "SynchroData.dat" is the parent of a
// one-way run. The file is one line, a number whose bit 0x1 asks to delete what the
// parent lacks and whose bit 0x2 keeps files of the other folder that are newer.

#include "engine/SelectionRules.h"

#include <QString>
#include <QStringList>

namespace velv {

struct TSynchroMarker
{
    bool present = false;
    bool deleteF = false;
    bool keepNewerF = false;
    bool unreadable = false; // there is a marker, but no number could be read from it
};

// Reads folder + "SynchroData.dat". A marker that cannot be read or holds no number from
// 0 to 3 shows "Error:SubCopy2" and counts as absent. A marker that was read is appended to
// `remember` (when given) so the job can delete it at its end.
TSynchroMarker ReadSynchroData(const QString& folder, QStringList* remember);

// The content a baton run leaves in the folder that received its copy.
QString SynchroDataContent(bool deleteF, bool keepNewerF);

// The question before a one-way run overwrites p2 from p1.
QString OverwriteConfirmText(const QString& p1, const QString& p2, bool deleteF);

} // namespace velv
