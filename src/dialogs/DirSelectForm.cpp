/*
 * A folder chooser: a path box above a folder tree and a file list, both driven by a TFolderPane
 * that writes each folder it moves to into the box. Choose runs the dialog modally and writes the
 * folder back only when OK is accepted. OK first passes the box's text through AcceptChosenFolder.
 * The pane starts once, on the first show, after the colour and filter fields that Choose sets
 * have been handed to it.
 */
#include "dialogs/DirSelectForm.h"

#include "dialogs/FolderTree.h"
#include "engine/FileActions.h"
#include "engine/FileOps.h"
#include "engine/FolderChoice.h"
#include "gui/Help.h"
#include "gui/PathBox.h"
#include "platform/Shell.h"
#include "ui_DirSelectForm.h"

#include <QAction>
#include <QKeyEvent>

namespace velv {

TDirSelectForm::TDirSelectForm(const QString& path, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TDirSelectForm>()),
      mFolder(WithTrailingBackslash(path))
{
    ui->setupUi(this);
    SetPathLimit(ui->Edit1);
    ui->Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The filter lets eventFilter see the box's focus changes and key presses before the box does.
    ui->Edit1->installEventFilter(this);
    // The pane is parented to the dialog, so it is freed with it.
    mPane = new TFolderPane(this, ui->DirectoryListBox1, ui->ListView1);
    ui->Edit1->setText(mFolder);

    connect(mPane, &TFolderPane::folderChanged, ui->Edit1, &QLineEdit::setText);
    connect(ui->OKButton, &QPushButton::clicked, this, &TDirSelectForm::OKButtonClick);
    connect(ui->CanselButton, &QPushButton::clicked, this, &QDialog::reject);
    ui->HelpButton->setEnabled(true);
    connect(ui->HelpButton, &QPushButton::clicked, this,
            [] { ShowHelp(HelpContext::FolderChooser); });
    AddHelpKey(this, HelpContext::FolderChooser);
    // Both the tool button and the Ctrl+E action open the folder typed in the box, not the list's
    // selection.
    const auto explore = [this] { ShowFolderReported(ui->Edit1->text()); };
    connect(ui->OpenExplorerB, &QToolButton::clicked, this, explore);

    auto* explorer = new QAction(QStringLiteral("ﾌｧｲﾙﾏﾈｰｼﾞｬで開く(&E)..."), ui->ListView1);
    explorer->setObjectName(QStringLiteral("ExplorerItem"));
    explorer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // With this shortcut context, Ctrl+E and Copy act only while the focus is within the list.
    explorer->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(explorer, &QAction::triggered, this, explore);
    auto* copy = new QAction(QStringLiteral("ｺﾋﾟｰ(&C)"), ui->ListView1);
    copy->setObjectName(QStringLiteral("CopyItem"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this,
            [this] { CopiedFileList().assign(mPane->files().selectedPaths()); });
    ui->ListView1->addActions({explorer, copy});
    // Copy is enabled only while the loaded list has at least one top-level item.
    connect(mPane, &TFolderPane::listLoaded, this,
            [this, copy] { copy->setEnabled(ui->ListView1->topLevelItemCount() > 0); });
}

TDirSelectForm::~TDirSelectForm() = default;

bool TDirSelectForm::Choose(QWidget* parent, QString& path, int activeColorIndex, int filtMode)
{
    TDirSelectForm form(path, parent);
    form.ActiveColorIndex = activeColorIndex;
    form.Dlgfiltmode = filtMode;
    if (form.exec() != QDialog::Accepted) return false;
    path = form.folder();
    return true;
}

void TDirSelectForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Fields are passed only on the first show, because Choose sets them after construction and a
    // later show must not restart the pane.
    if (mShown) return;
    mShown = true;
    mPane->setChooserFields(ActiveColorIndex, Dlgfiltmode);
    mPane->start(mFolder);
    // A folder still to be created stays in the box: OK makes it.
    ui->Edit1->setText(mFolder.isEmpty() ? mPane->current() : mFolder);
}

bool TDirSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Edit1) {
        // Enter in the path box goes to the typed folder instead of closing the dialog.
        if (event->type() == QEvent::FocusIn) ui->OKButton->setDefault(false);
        if (event->type() == QEvent::FocusOut) ui->OKButton->setDefault(true);
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                typedPathEntered();
                // Returning true consumes the key, so neither the box nor the dialog's default
                // button acts on it.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The box text is set before the reload and again after it, because a folderChanged signal during
// the reload could leave the pane's folder in the box instead of the typed one.
void TDirSelectForm::typedPathEntered()
{
    const QString folder = WithTrailingBackslash(ui->Edit1->text());
    ui->Edit1->setText(folder);
    ui->DirectoryListBox1->selectFolder(folder);
    mPane->reload();
    ui->Edit1->setText(folder);
}

// AcceptChosenFolder may rewrite the text, and the box shows its version even when the folder is
// refused. Only an accepted folder becomes mFolder and closes the dialog.
void TDirSelectForm::OKButtonClick()
{
    QString folder = ui->Edit1->text();
    const bool ok = AcceptChosenFolder(folder);
    ui->Edit1->setText(folder);
    if (!ok) return;
    mFolder = folder;
    accept();
}

} // namespace velv
