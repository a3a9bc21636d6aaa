#include "gui/Help.h"

#include "platform/MessageBox.h"
#include "platform/StandardFolders.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace velv {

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

void OpenHelpPage(const QString& page)
{
    const QString path = HelpDir() + page;
    if (!QFileInfo::exists(path)) {
        InfoBox(path + QStringLiteral("\rが見つかりません。"));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void ShowHelp(int context)
{
    OpenHelpPage(HelpPage(context));
}

void OpenHelpSearch()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(HelpDir() + u"keywords.html"));
}

} // namespace velv
