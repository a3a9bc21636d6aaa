#pragma once
// The help pages in the program's "help" folder, reachable from every window and dialog.

#include <QList>
#include <QString>

class QTextBrowser;
class QWidget;

namespace velv {

// What each window, dialog page and command asks help for. The numbers are fixed: each
// names one place, and HelpPage's table gives its page.
namespace HelpContext {
inline constexpr int Contents = 1;
inline constexpr int PropertyCommand = 3;
inline constexpr int SettingsGeneral = 4; // the folder-open commands share it but never ask
inline constexpr int MaintenanceCommand = 5;
inline constexpr int SyncCopyCommand = 7;
inline constexpr int SystemSettingsCommand = 8;
inline constexpr int SyncCopyDialog = 9;
inline constexpr int PropertyList = 12;
inline constexpr int PropertyTarget = 13;
inline constexpr int PropertySync = 14;
inline constexpr int PropertyRevision = 15;
inline constexpr int SettingsApplication = 20;
inline constexpr int PropertyFirstTarget = 21;
inline constexpr int FileBrowser = 35;
inline constexpr int SubFolderChooser = 36;
inline constexpr int MainWindow = 37;
inline constexpr int MaintenanceDialog = 42;
inline constexpr int SettingsStartEnd = 47;
inline constexpr int PropertyMirror = 61;
inline constexpr int PropertyLink = 65;
inline constexpr int PropertyUsbDrive = 66;
inline constexpr int FolderChooser = 70;
inline constexpr int FileVersions = 71;
} // namespace HelpContext

QString HelpDir();
// The page of a context number, with its section ("property.html#mirror"); an unknown
// context gives the contents page.
QString HelpPage(int context);
// Every context number HelpPage knows.
QList<int> HelpContexts();
// Opens `page` of the help folder in the desktop's browser, or, where none takes it or a
// modal dialog is up, in the built-in viewer; a missing page is reported.
void OpenHelpPage(const QString& page);
// The built-in viewer (one window, reused) showing `page` of the help folder. While a modal
// dialog is up the viewer is a window of that dialog, so that it stays above it and usable.
QTextBrowser* ShowHelpViewer(const QString& page);
// The page of `context` (a dialog's helpRequested can be connected to it directly).
void ShowHelp(int context);
// F1 anywhere in `window` shows the page of `context`.
void AddHelpKey(QWidget* window, int context);
// The keyword index.
void OpenHelpSearch();

} // namespace velv
