#pragma once
// Folder values fixed once at start and read everywhere. Every non-empty folder value
// ends with exactly one "/".

#include <QString>

namespace velv {

extern QString ProgramDir;
extern QString SettingsDir;
extern QString SettingsIniPath;
extern QString DocumentsDir;
extern QString RoamingAppDataDir;
extern QString LocalAppDataDir;
extern QString ProgramDataDir;
extern QString ProgramFilesDir;
extern QString WindowsDir;
extern QString StartDir;

// Names below the roaming data folder and below Documents.
inline constexpr char16_t kSettingsSubDir[] = u"Brindle SoftWare/Velv";
inline constexpr char16_t kOldVendorDir[] = u"QuillbySoftWare";

// "/" appended unless the text is empty or already ends with one.
QString WithSlash(const QString& folder);

// The "drive" the current directory lies on; on this platform always the root.
QString CurrentDriveRoot();

void ResolveStandardFolders();
QString ResolveProgramDir();
// The settings folder, made when missing; empty after its error box when it cannot be had.
QString MakeSettingsDir();

// The help pages: beside the program in a build folder, or under ../share/velvane/help/ once
// installed. Empty when neither holds an index page.
QString FindHelpDir(const QString& programDir);

} // namespace velv
