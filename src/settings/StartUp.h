#pragma once
// The program's first steps before any window exists: folders, the move of an old
// installation's settings, and the three start switches.

#include <QString>

namespace velv {

struct StartSwitches
{
    bool TrayModeF = false;
    bool StartVisible = true;
    bool AppOpenAutoExecF = false;
};

// Program-wide run flags.
extern bool TaskModeF;
extern bool QuitRequestedF;
extern bool EndSessionF;
extern bool AppHiddenF;
// No display to show a window on (the offscreen platform): nobody can watch a countdown or
// press Stop, so the waits meant for a watching user are left out.
extern bool NoWatcherF;

// Standard folders, program folder, settings folder; false when the program cannot run
// (no program folder or no settings folder).
bool ResolveFolders();

// Moves the four settings files of an old installation below Documents into the settings
// folder and removes the old folder. Answers whether a migration took place.
bool MigrateOldInstallation();

// Deletes every file of `folder` for good and, with `recurse`, its sub-folders, then the
// folder itself. Symbolic links are removed, never followed.
bool DeleteAllFiles(const QString& folder, bool recurse);

// Reads the switches from the main section of "Velv.ini"; after a migration the start counter
// begins again. A failure shows "Error:AP001" and leaves the defaults.
StartSwitches ReadStartSwitches(bool migrated);

// True when the first argument asks for the scheduled-task copies ("/t", any case).
bool IsTaskArgument(const QString& firstArgument);
// "/preview" after "/t": show what the run would do, and do nothing.
bool IsPreviewArgument(const QString& secondArgument);

} // namespace velv
