#pragma once
// Showing a folder to the user in the desktop's file manager, opening a document with the
// desktop's default application and starting a program. Paths travel as arguments, never
// through a shell command line.

#include <QString>
#include <functional>

namespace velv {

// Takes the place of the file manager while installed (tests see the folder instead of a
// window opening). Returns the one it replaces; an empty one restores the desktop's.
using FolderShower = std::function<bool(const QString& folder)>;
FolderShower SetFolderShower(FolderShower shower);

// Opens a file manager window on `folder`: through the desktop's file manager service
// when one runs on the session bus, else through xdg-open. False when neither could be
// started.
bool ShowFolder(const QString& folder);

// Opens `path` with the application the desktop associates with it (xdg-open). False
// when xdg-open cannot be started or reports within its first moments that it found no
// application or could not open the file; one still running by then has started the
// application and counts as success.
bool OpenWithDefaultApplication(const QString& path);

// Starts `program` detached with `argument` as its only argument.
bool StartProgram(const QString& program, const QString& argument);

// What every opener says when `target` (a document, a folder, a page) could not be opened.
QString OpenFailedText(const QString& target);
// ShowFolder that says OpenFailedText when the folder could not be shown.
bool ShowFolderReported(const QString& folder);

} // namespace velv
