/*
 * A modal dialog for editing a text list of folders: a folder tree and a file pane share a
 * TFolderPane, and each click or Space on a tree folder passes the edited text to ToggleSubFolder,
 * which adds or removes that folder relative to the two base folders. The pane starts on base1
 * only when the dialog is first shown, after Choose has set the colour and free-selection fields,
 * and OK stores the text through CleanFolderList.
 */
#include "dialogs/FolderSelectForm.h"

#include "dialogs/FolderTree.h"
#include "engine/FileOps.h"
#include "engine/FolderChoice.h"
#include "gui/Help.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"
#include "ui_FolderSelectForm.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace velv {

namespace {

// The edit box is cut back to this many characters whenever its text grows past it; the second
// textChanged this causes finds the text short enough and stops.
constexpr int kMaxListLength = 1000;

} // namespace

TFolderSelectForm::TFolderSelectForm(const QString& list, const QString& base1,
                                     const QString& base2, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFolderSelectForm>()), mList(list),
      mBase1(WithTrailingBackslash(base1)), mBase2(WithTrailingBackslash(base2))
{
    ui->setupUi(this);
    // Hidden folders appear in the tree, so they can be picked too.
    ui->DirectoryListbox1->setShowHidden(true);
    mPane = new TFolderPane(this, ui->DirectoryListbox1, ui->ListView1);
    // A click on the size header re-sorts by the order already in force rather than by size.
    mPane->setSizeSortable(false);
    ui->Edit1->setPlainText(mList);
    ui->Edit1->installEventFilter(this);
    ui->DirectoryListbox1->installEventFilter(this);

    connect(ui->Edit1, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = ui->Edit1->toPlainText();
        if (text.size() > kMaxListLength) ui->Edit1->setPlainText(text.left(kMaxListLength));
    });
    connect(ui->DirectoryListbox1, &QTreeWidget::itemClicked, this,
            &TFolderSelectForm::folderClicked);
    connect(ui->OKButton, &QPushButton::clicked, this, &TFolderSelectForm::OKButtonClick);
    connect(ui->CanselButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->HelpButton, &QPushButton::clicked, this,
            [] { ShowHelp(HelpContext::SubFolderChooser); });
    AddHelpKey(this, HelpContext::SubFolderChooser);
    // Opens the pane's current folder only when it still exists on disk.
    const auto explore = [this] {
        if (FolderExists(mPane->current())) ShowFolderReported(mPane->current());
    };
    connect(ui->OpenExplorerB, &QToolButton::clicked, this, explore);
    auto* explorer = new QAction(QStringLiteral("ﾌｧｲﾙﾏﾈｰｼﾞｬで開く(&E)..."), ui->ListView1);
    explorer->setObjectName(QStringLiteral("ExplorerItem"));
    connect(explorer, &QAction::triggered, this, explore);
    ui->ListView1->addAction(explorer);
}

TFolderSelectForm::~TFolderSelectForm() = default;

// The fields are set before exec, so showEvent already sees them when it starts the pane; `list`
// is written back only after OK.
bool TFolderSelectForm::Choose(QWidget* parent, QString& list, const QString& base1,
                               const QString& base2, bool freeSelect, int activeColorIndex)
{
    TFolderSelectForm form(list, base1, base2, parent);
    form.freeselectF = freeSelect;
    form.ActiveColorIndex = activeColorIndex;
    if (form.exec() != QDialog::Accepted) return false;
    list = form.list();
    return true;
}

void TFolderSelectForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The guard makes the pane start only once; hiding and showing the dialog again keeps the
    // folder the user reached.
    if (mShown) return;
    mShown = true;
    mPane->setChooserFields(ActiveColorIndex, Dlgfiltmode);
    mPane->start(mBase1);
}

bool TFolderSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    const bool keyPress = event->type() == QEvent::KeyPress;
    const int key = keyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
    if (watched == ui->Edit1) {
        // While the list box has focus OK stops being the default button and the cursor goes to
        // the start; losing focus makes OK the default again.
        if (event->type() == QEvent::FocusIn) {
            ui->OKButton->setDefault(false);
            QTextCursor start = ui->Edit1->textCursor();
            start.movePosition(QTextCursor::Start);
            ui->Edit1->setTextCursor(start);
        }
        if (event->type() == QEvent::FocusOut) ui->OKButton->setDefault(true);
        // The list is one line: Enter neither breaks it nor closes the dialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    // Space on the tree acts as a click, toggling the current folder.
    if (watched == ui->DirectoryListbox1 && key == Qt::Key_Space) {
        folderClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFolderSelectForm::folderClicked()
{
    const QString folder = ui->DirectoryListbox1->selectedFolder();
    if (folder.isEmpty()) return;
    QString list = ui->Edit1->toPlainText();
    const SubFolderClick result = ToggleSubFolder(list, folder, mBase1, mBase2, freeselectF);
    // The edit is rewritten only when the click actually toggled something; the file pane reloads
    // either way, and that reload also stops the pane's pending delayed reload.
    if (result == SubFolderClick::Toggled) ui->Edit1->setPlainText(list);
    mPane->reload();
}

void TFolderSelectForm::OKButtonClick()
{
    mList = CleanFolderList(ui->Edit1->toPlainText());
    accept();
}

} // namespace velv
