#include "gui/Help.h"

#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/StandardFolders.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

namespace velv {

namespace {

// One viewer for the whole program, brought forward for every page asked for.
QPointer<QTextBrowser> gViewer;

} // namespace

QString HelpDir()
{
    // Beside the program in a build folder, under share/ once installed; the build-folder
    // name is kept when neither exists so that the missing-page message names a path.
    const QString found = FindHelpDir(ProgramDir);
    return found.isEmpty() ? ProgramDir + QStringLiteral("help/") : found;
}

QString HelpPage(int context)
{
    switch (context) {
    case 3:
        return QStringLiteral("property.html");
    case 4:
        return QStringLiteral("browse.html");
    case 5:
    case 42:
        return QStringLiteral("maintenance.html");
    case 7:
        return QStringLiteral("synccopy.html");
    case 8:
        return QStringLiteral("settings.html");
    case 37:
        return QStringLiteral("mainwindow.html");
    default:
        return QStringLiteral("index.html");
    }
}

QTextBrowser* ShowHelpViewer(const QString& page)
{
    if (!gViewer) {
        gViewer = new QTextBrowser;
        gViewer->setObjectName(QStringLiteral("HelpViewer"));
        gViewer->setAttribute(Qt::WA_DeleteOnClose);
        gViewer->setWindowTitle(QStringLiteral("Velvane ヘルプ"));
        gViewer->setOpenExternalLinks(true); // pages of the maker's site go to the browser
        gViewer->resize(760, 620);
    }
    gViewer->setSearchPaths({HelpDir()});
    gViewer->setSource(QUrl::fromLocalFile(HelpDir() + page));
    gViewer->show();
    gViewer->raise();
    gViewer->activateWindow();
    return gViewer;
}

void OpenHelpPage(const QString& page)
{
    const QString path = HelpDir() + page;
    if (!QFileInfo::exists(path)) {
        InfoBox(path + QStringLiteral("\rが見つかりません。"));
        return;
    }
    // Help always shows: where no browser takes the page, the built-in viewer does.
    if (!OpenWithDefaultApplication(path)) ShowHelpViewer(page);
}

void ShowHelp(int context)
{
    OpenHelpPage(HelpPage(context));
}

void OpenHelpSearch()
{
    OpenHelpPage(QStringLiteral("keywords.html"));
}

} // namespace velv
