/*
 * Searches for an outside program's folder with a stoppable progress window, then starts that
 * program with a path and puts the path on the clipboard first. Search runs FindProgramFolder
 * while the window is shown, and hides it again afterwards. StartSolidWorksExplorer reads the
 * folder from the settings and writes any search result back into them through a reference. A
 * failed or skipped search leaves "non" there, so a later call searches again when auto-search is
 * on.
 */
#include "dialogs/SearchDirInfoForm.h"

#include "engine/ProgramSearch.h"
#include "gui/Clipboard.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/StandardFolders.h"
#include "settings/SystemSettings.h"
#include "ui_SearchDirInfoForm.h"

#include <QCoreApplication>
#include <QPushButton>

namespace velv {

namespace {

const QString kProgram = QStringLiteral("solidworksexplorer.exe");

} // namespace

TSearchDirInfoForm::TSearchDirInfoForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TSearchDirInfoForm>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // The Stop button only raises the flag; the running search sees it through the callback in
    // Search.
    connect(ui->StopButton, &QPushButton::clicked, this, [this] { mStopped = true; });
}

TSearchDirInfoForm::~TSearchDirInfoForm() = default;

QString TSearchDirInfoForm::Search(const QString& root)
{
    // Cleared on each call, so a form used for a second search does not stop at once.
    mStopped = false;
    show();
    // The callback pumps pending events so a Stop click can reach mStopped while the search runs,
    // and reports !mStopped back to the search.
    const QString found = FindProgramFolder(root, kProgram, QStringLiteral("solidworks"), [this] {
        QCoreApplication::processEvents();
        return !mStopped;
    });
    hide();
    return found;
}

bool StartSolidWorksExplorer(const QString& path, QWidget* parent)
{
    // This is a reference into the settings, so each assignment below changes the stored folder.
    QString& dir = SystemSettings.SolidWorksDir;
    if (dir.isEmpty() || dir == u"non" || !FolderExists(dir)) {
        dir = QStringLiteral("non");
        if (SystemSettings.AppAutoSearchF) {
            TSearchDirInfoForm form(parent);
            // With no known program-files folder, the search starts at the root.
            const QString root = ProgramFilesDir.isEmpty() ? QStringLiteral("/") : ProgramFilesDir;
            const QString found = form.Search(root);
            if (!found.isEmpty()) dir = found;
        }
    }
    const QString program = dir + kProgram;
    // Starts only when the folder is known and the program file exists there; every other case
    // falls through to the message.
    if (dir != u"non" && ProbePath(program) == Existence::Exists) {
        if (!path.isEmpty()) PutTextOnClipboard(path);
        if (StartProgram(program, path)) return true;
    }
    InfoBox(QStringLiteral("SolidWorks Explorer が見つかりません。"));
    return false;
}

} // namespace velv
