#pragma once
// Looking for an installed helper program below a folder, for the commands that hand a
// file to an outside program.

#include <QString>
#include <functional>

namespace velv {

// Searches `root` depth first for a file named `fileName` (case ignored), entering only
// the sub-folders whose full path, lower-cased, contains `folderPart`. `keepGoing` is
// asked before every entry, so a progress window can stop the search and stay responsive.
// Answers the folder holding the file, with its trailing "/", or empty. Links are not
// followed, so a loop of links cannot keep the search going.
QString FindProgramFolder(const QString& root, const QString& fileName, const QString& folderPart,
                          const std::function<bool()>& keepGoing);

} // namespace velv
