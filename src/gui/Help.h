#pragma once
// The help pages in the program's "help" folder, reachable from every window and dialog.

#include <QString>

class QTextBrowser;

namespace velv {

QString HelpDir();
// The page of a context number; an unknown context gives the contents page.
QString HelpPage(int context);
// Opens `page` of the help folder in the desktop's browser, or, where none takes it, in
// the built-in viewer; a missing page is reported.
void OpenHelpPage(const QString& page);
// The built-in viewer (one window, reused) showing `page` of the help folder.
QTextBrowser* ShowHelpViewer(const QString& page);
// The page of `context` (a dialog's helpRequested can be connected to it directly).
void ShowHelp(int context);
// The keyword index.
void OpenHelpSearch();

} // namespace velv
