/*
 * A dialog that browses folders in a TFolderPane, a folder tree and a file list, and runs commands
 * on the listed files. These include opening them through the host, copy and paste, drops, rename,
 * deleting to the recycle bin, named copies, restoring from the backup, showing stored versions
 * and protecting a revision folder. mRecIndex selects the backup in DataRecList, and the restore
 * and revision commands work only while the current folder belongs to that record. Everything
 * outside the dialog goes through TFileOpenHost callbacks, each checked for being set before it is
 * called. updateCommands recomputes every action's enabled state after selection, folder,
 * clipboard or list changes, while editF holds off the other commands during a rename.
 */
#include "dialogs/FileOpenForm.h"

#include "dialogs/FileVersionsForm.h"
#include "dialogs/FolderTree.h"
#include "dialogs/NamedCopyForm.h"
#include "dialogs/RestoreQuestions.h"
#include "dialogs/SearchDirInfoForm.h"
#include "engine/FileActions.h"
#include "engine/FileOps.h"
#include "engine/FolderChoice.h"
#include "engine/Restore.h"
#include "engine/SelectionRules.h"
#include "engine/Thinning.h"
#include "gui/Clipboard.h"
#include "gui/Help.h"
#include "gui/ImageList.h"
#include "gui/OneShot.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "settings/BrowserSettings.h"
#include "settings/SystemSettings.h"
#include "ui_FileOpenForm.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <exception>

namespace velv {

namespace {

// Window title; every edit of the filter text sets the title back to it.
const QString kCaption = QStringLiteral("ファイルを開く");

// Folders of the system itself, from which nothing is copied into the user's work.
bool IsInSystemFolder(const QString& path)
{
    // Each prefix ends in "/", so "/usr/bin/x" matches while "/usrdata/x" does not.
    static const char16_t* const kFolders[] = {u"/bin/", u"/boot/",  u"/dev/",  u"/etc/",
                                               u"/lib/", u"/lib64/", u"/proc/", u"/sbin/",
                                               u"/sys/", u"/usr/"};
    for (const char16_t* folder : kFolders)
        if (path.startsWith(QString::fromUtf16(folder))) return true;
    return false;
}

// The questions before each file of a paste, a drop or a delete: Yes/No for one file,
// Yes/No/All for more; after All no more questions.
class SeriesQuestion
{
public:
    // With offerAll false only Yes and No are offered.
    explicit SeriesQuestion(bool offerAll) : mOfferAll(offerAll) {}
    // Yes, No, or Cancel for "stop here".
    Answer ask(const QString& text)
    {
        // Once All has been answered, every later call returns Yes without asking.
        if (mAll) return Answer::Yes;
        const Answer answer = mOfferAll ? AskYesNoAll(text) : AskYesNo(text);
        if (answer == Answer::All) mAll = true;
        if (answer == Answer::All || answer == Answer::Yes) return Answer::Yes;
        // Any answer other than Yes, All or No becomes Cancel.
        return answer == Answer::No ? Answer::No : Answer::Cancel;
    }

private:
    bool mOfferAll;
    bool mAll = false;
};

QString FileNameOf(const QString& path)
{
    // Without a slash the whole path is returned; a path ending in "/" gives an empty name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool SameFile(const QString& a, const QString& b)
{
    // Case-insensitive, so "A.txt" and "a.txt" count as one file, both when a drop lands on itself
    // and when a named copy would copy a file onto itself.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TFileOpenForm::TFileOpenForm(int recIndex, const QString& startFolder, TFileOpenHost host,
                             QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFileOpenForm>()), mRecIndex(recIndex),
      mHost(std::move(host))
{
    ui->setupUi(this);
    // Each timer fires once, 600 ms after its last start: the filter after typing pauses, the
    // preview after key moves in the list settle.
    FilterTimer = OneShot(this, QStringLiteral("FilterTimer"), 600);
    PreviewTimer = OneShot(this, QStringLiteral("PreviewTimer"), 600);
    ui->DirectoryListbox1->setShowHidden(true);
    // The preview keeps its place while it is hidden: the controls below it stay where
    // the user aims.
    QSizePolicy keep = ui->PreviewImage->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ui->PreviewImage->setSizePolicy(keep);
    // The pane drives the tree and the list; the form takes the current folder and the selected
    // paths from it.
    mPane = new TFolderPane(this, ui->DirectoryListbox1, ui->ListView1);
    mPane->setBackground(true);
    // The files are marked by the categories of this backup.
    mPane->files().setCategoryBackUp(recIndex);
    ui->FilterBOX->lineEdit()->setMaxLength(255);
    ui->FilterBOX->addItems(SystemSettings.FilterHistory);
    ui->FilterBOX->setCurrentIndex(-1);
    ui->FilterBOX->setEditText({});
    // Drops arrive at the viewport and are handled in eventFilter.
    ui->ListView1->viewport()->setAcceptDrops(true);
    const QList<QObject*> watched = {ui->ListView1, ui->ListView1->viewport(),
                                     ui->FilterBOX->lineEdit()};
    for (QObject* o : watched)
        o->installEventFilter(this);
    buildMenus();
    connectControls();
    loadSettings();
    // Only the start folder is worked out here; the pane starts on it at the first show.
    mStartFolder = ChooserStartFolder(startFolder);
}

TFileOpenForm::~TFileOpenForm() = default;

QString TFileOpenForm::currentFolder() const
{
    return mPane->current();
}

bool TFileOpenForm::restoreAllowed() const
{
    return ValidRecIndex(mRecIndex) && IsRestoreFolder(currentFolder(), DataRecList.at(mRecIndex));
}

QAction* TFileOpenForm::addAction(QMenu* menu, const char* name, const QString& text,
                                  void (TFileOpenForm::*slot)(), const QKeySequence& key)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        action->setShortcut(key);
        // WidgetWithChildrenShortcut keeps the keys to this dialog and its children.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QWidget::addAction(action); // the keys work without the menu open
    }
    // With a null slot the action is left unconnected, as the cut action is.
    if (slot) connect(action, &QAction::triggered, this, slot);
    return action;
}

void TFileOpenForm::buildMenus()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QMenu* m = PopupMenu1;
    addAction(m, "OpenItem", QStringLiteral("アイテムを開く(&N)"), &TFileOpenForm::OpenItemClick);
    addAction(m, "AddListItem", QStringLiteral("リストに追加(&A)"),
              &TFileOpenForm::AddListItemClick);
    addAction(m, "ExplorerItem", QStringLiteral("ﾌｧｲﾙﾏﾈｰｼﾞｬで開く(&E)..."),
              &TFileOpenForm::ExplorerClick, QKeySequence(Qt::CTRL | Qt::Key_E));
    m->addSeparator();
    QAction* copy = addAction(m, "CopyItem", QStringLiteral("コピー(&C)"),
                              &TFileOpenForm::CopyClick, QKeySequence::Copy);
    QAction* paste = addAction(m, "PasteItem", QStringLiteral("貼り付け(&P)"),
                               &TFileOpenForm::PasteClick, QKeySequence::Paste);
    QAction* cut =
        addAction(m, "CutItem", QStringLiteral("切り取り(&C)"), nullptr, QKeySequence::Cut);
    cut->setVisible(false); // only holds Ctrl+X, which an edit box takes while a name is edited
    m->addSeparator();
    addAction(m, "MoveMainFolderB", QStringLiteral("バックアップを復元(&M)"),
              &TFileOpenForm::RestoreSelectedClick);
    addAction(m, "RestoreElsewhereItem", QStringLiteral("別の場所に復元(&L)..."),
              &TFileOpenForm::RestoreElsewhereClick);
    addAction(m, "VersionsItem", QStringLiteral("保存された版(&V)..."),
              &TFileOpenForm::VersionsClick);
    addAction(m, "NamedCopyItem", QStringLiteral("名前を付けてコピー(&F)..."),
              &TFileOpenForm::NamedCopyClick, QKeySequence(Qt::CTRL | Qt::Key_F));
    addAction(m, "RenameItem", QStringLiteral("リネーム(&R)"), &TFileOpenForm::RenameClick,
              QKeySequence(Qt::Key_F2));
    QAction* del = addAction(m, "DeleteItem", QStringLiteral("削除(&D)"),
                             &TFileOpenForm::DeleteClick, QKeySequence::Delete);
    // RenameClick saves the shortcuts into mHeldKeys in this order and endEdit gives them back by
    // index, so the two lists must keep the same order.
    mEditKeys = {cut, copy, paste, del};

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    addAction(PopupMenu2, "ExplorerItem2", QStringLiteral("ﾌｧｲﾙﾏﾈｰｼﾞｬで開く(&E)..."),
              &TFileOpenForm::ExplorerClick);
    addAction(PopupMenu2, "PasteItem2", QStringLiteral("貼り付け(&P)"), &TFileOpenForm::PasteClick);
    addAction(PopupMenu2, "MoveMainFolderAll", QStringLiteral("バックアップを復元(&M)"),
              &TFileOpenForm::RestoreAllClick);
    // On the files of a revision folder and on the folder itself: the folder is the version.
    QAction* keep = addAction(PopupMenu2, "KeepRevisionItem", QStringLiteral("この版を保護する"),
                              &TFileOpenForm::KeepRevisionClick);
    // Checkable: updateCommands sets its check from the stored mark, and KeepRevisionClick reads
    // the check as the wanted state.
    keep->setCheckable(true);
    m->addSeparator();
    // The same action is added to PopupMenu1 too, so both menus show and share it.
    m->addAction(keep);
    // The delete icon follows the recycle setting.
    del->setIcon(
        VelvIcon(SystemSettings.RecycleChk ? QStringLiteral("trash") : QStringLiteral("delete")));
}

void TFileOpenForm::connectControls()
{
    connect(mPane, &TFolderPane::listLoaded, this, &TFileOpenForm::listLoaded);
    // F5 goes through UpdateB's command, which leaves a name being edited alone.
    QAction* refresh = findChild<QAction*>(QStringLiteral("RefreshAction"));
    // Drops every connection from this action to the pane; otherwise the pane's own refresh would
    // also run, even while a name is edited.
    refresh->disconnect(mPane);
    connect(refresh, &QAction::triggered, this, &TFileOpenForm::UpdateClick);
    connect(mPane, &TFolderPane::folderChanged, this, &TFileOpenForm::updateCommands);
    connect(ui->OKButton, &QPushButton::clicked, this, &TFileOpenForm::OpenItemClick);
    connect(ui->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->OpenExplorerB, &QPushButton::clicked, this, &TFileOpenForm::ExplorerClick);
    connect(ui->UpdateB, &QPushButton::clicked, this, &TFileOpenForm::UpdateClick);
    connect(ui->VersionsB, &QPushButton::clicked, this, &TFileOpenForm::VersionsClick);
    connect(ui->helpB, &QPushButton::clicked, this, [] { ShowHelp(HelpContext::FileBrowser); });
    AddHelpKey(this, HelpContext::FileBrowser);
    // AddListF mirrors the check box and is read by open, restore and versions.
    connect(ui->AddListChk, &QCheckBox::toggled, this, [this](bool on) { AddListF = on; });
    connect(ui->ListView1, &QTreeWidget::itemDoubleClicked, this, &TFileOpenForm::OpenItemClick);
    connect(ui->ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        updatePreview();
        updateCommands();
    });
    connect(&CopiedFileList(), &TCopiedFileList::changed, this, &TFileOpenForm::updateCommands);
    // The clipboard can be null, in which case only copied-list changes update the paste commands.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &TFileOpenForm::updateCommands);
    connect(PreviewTimer, &QTimer::timeout, this, &TFileOpenForm::updatePreview);
    connect(ui->ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        updateCommands();
        PopupMenu1->popup(ui->ListView1->viewport()->mapToGlobal(at));
    });
    connect(ui->DirectoryListbox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                updateCommands();
                PopupMenu2->popup(ui->DirectoryListbox1->viewport()->mapToGlobal(at));
            });
    // The pattern is worked out at once, but each keystroke restarts the timer, so the list is
    // filtered only once typing pauses.
    connect(ui->FilterBOX, &QComboBox::editTextChanged, this, [this](const QString& text) {
        findchar = FindCharPattern(text);
        setWindowTitle(kCaption);
        FilterTimer->start();
    });
    connect(FilterTimer, &QTimer::timeout, this, [this] {
        mPane->setFilter(findchar);
        reload();
    });
    connect(ui->ListView1, &QTreeWidget::itemChanged, this, &TFileOpenForm::renameEdited);
    connect(ui->ListView1->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            &TFileOpenForm::endEdit);
}

// ---- window settings -------------------------------------------------------------------

void TFileOpenForm::loadSettings()
{
    const TSystemSettings& s = SystemSettings;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1024×768 area is assumed.
    const QRect area = screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
    // The saved position is kept on screen: with an area 1920 wide, left 0 and right 1919, a saved
    // left of 5000 becomes 1819. The max keeps the upper bound at least as large as the lower one
    // when the area is under 100 pixels, as clamp requires.
    const int left =
        std::clamp(s.FileOpenLeft, area.left(), std::max(area.left(), area.right() - 100));
    const int top =
        std::clamp(s.FileOpenTop, area.top(), std::max(area.top(), area.bottom() - 100));
    setGeometry(left, top, s.FileOpenWidth, s.FileOpenHeight);
    QHeaderView* header = ui->ListView1->header();
    // Revision folders differ at the end of their names: a cut name keeps its end in view.
    ui->ListView1->setTextElideMode(Qt::ElideMiddle);
    header->resizeSection(0, s.FileOpenColumWidth1);
    header->resizeSection(1, s.FileOpenColumWidth2);
    header->resizeSection(2, s.FileOpenColumWidth3);
    // The second pane gets the rest of the width, never less than 100.
    ui->Splitter1->setSizes(
        {s.FileOpenSplitterPos, std::max(100, s.FileOpenWidth - s.FileOpenSplitterPos)});
    ui->OpenAfterCloseChk->setChecked(s.FileOpenAfterCloseF);
}

void TFileOpenForm::saveSettings()
{
    TSystemSettings& s = SystemSettings;
    s.FileOpenLeft = x();
    s.FileOpenTop = y();
    s.FileOpenWidth = width();
    s.FileOpenHeight = height();
    const QHeaderView* header = ui->ListView1->header();
    s.FileOpenColumWidth1 = header->sectionSize(0);
    s.FileOpenColumWidth2 = header->sectionSize(1);
    s.FileOpenColumWidth3 = header->sectionSize(2);
    // value() keeps the old position when the splitter reports no sizes.
    s.FileOpenSplitterPos = ui->Splitter1->sizes().value(0, s.FileOpenSplitterPos);
    s.FileOpenAfterCloseF = ui->OpenAfterCloseChk->isChecked();
    SaveFileOpenSettings();
}

// ---- showing, loading and closing ---------------------------------------------------------

void TFileOpenForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // An empty current folder means the pane has not started, so only the first show starts it;
    // later shows keep the folder the user was in.
    if (!mPane->current().isEmpty()) return;
    FitDateAndSizeColumns(ui->ListView1);
    mPane->start(mStartFolder);
    ui->ListView1->setFocus();
    updateCommands();
}

void TFileOpenForm::reload(int selectIndex)
{
    mPane->reload(true, selectIndex);
}

void TFileOpenForm::listLoaded()
{
    updatePreview();
    updateCommands();
}

void TFileOpenForm::updateCommands()
{
    // Open, add, copy, named copy, rename and delete need both items and a selection; OK needs
    // only items.
    const bool any = ui->ListView1->topLevelItemCount() > 0;
    const bool selected = !ui->ListView1->selectedItems().isEmpty();
    for (const char* name :
         {"OpenItem", "AddListItem", "CopyItem", "NamedCopyItem", "RenameItem", "DeleteItem"})
        findChild<QAction*>(QString::fromLatin1(name))->setEnabled(any && selected);
    ui->OKButton->setEnabled(any);
    const bool restore = restoreAllowed();
    findChild<QAction*>(QStringLiteral("MoveMainFolderB"))->setEnabled(restore && selected);
    findChild<QAction*>(QStringLiteral("RestoreElsewhereItem"))->setEnabled(restore && selected);
    findChild<QAction*>(QStringLiteral("MoveMainFolderAll"))->setEnabled(restore && any);
    const bool paste = CanPaste();
    findChild<QAction*>(QStringLiteral("PasteItem"))->setEnabled(paste);
    findChild<QAction*>(QStringLiteral("PasteItem2"))->setEnabled(paste);
    findChild<QAction*>(QStringLiteral("VersionsItem"))->setEnabled(selected);
    ui->VersionsB->setEnabled(selected);
    QAction* keep = findChild<QAction*>(QStringLiteral("KeepRevisionItem"));
    // An empty result leaves the action disabled and unchecked.
    const QString revision = markableRevision();
    keep->setEnabled(!revision.isEmpty());
    // Signals stay blocked while the check is synced to the stored mark.
    const QSignalBlocker quiet(keep);
    keep->setChecked(!revision.isEmpty() && IsRevisionKept(revision));
}

QString TFileOpenForm::markableRevision() const
{
    // A revision folder of this backup's revision tree, by its own name: a renamed one is
    // kept by its name already.
    const QString folder = currentFolder();
    if (!ValidRecIndex(mRecIndex) || folder.isEmpty()) return {};
    const QString root = DataRecList.at(mRecIndex).RevisionPath;
    // The folder ends in "/", so section -2 is its last name: "/b/r/x/" gives "x".
    const QString name = folder.section(u'/', -2, -2);
    // The size test rejects the revision root itself; a name that is no revision name, or already
    // a kept one, is rejected too.
    if (root.isEmpty() || !folder.startsWith(root) || folder.size() <= root.size() ||
        !IsRevisionFolderName(name) || IsKeptRevisionFolderName(name))
        return {};
    return folder;
}

bool TFileOpenForm::IsRevisionKept(const QString& folder) const
{
    return RevisionMarkedKept(DataRecList.at(mRecIndex).RevisionPath, folder);
}

void TFileOpenForm::KeepRevisionClick()
{
    const QString folder = markableRevision();
    if (folder.isEmpty()) return;
    const bool kept = findChild<QAction*>(QStringLiteral("KeepRevisionItem"))->isChecked();
    // Any non-zero result is a failure; updateCommands then resets the check to the stored mark.
    if (MarkRevisionKept(DataRecList.at(mRecIndex).RevisionPath, folder, kept) != 0)
        InfoBox(folder + u" の保護を変更できませんでした。");
    updateCommands();
}

void TFileOpenForm::updatePreview()
{
    const QTreeWidgetItem* row = ui->ListView1->currentItem();
    if (!row || !row->isSelected()) {
        ui->PreviewImage->clear();
        ui->PreviewImage->setVisible(false);
        return;
    }
    // MatchExtension picks the type by the name alone, without reading the file.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(currentFolder() + row->text(0),
                                                           QMimeDatabase::MatchExtension);
    // The theme icon of the type, then its generic icon, then the style's plain file icon.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_FileIcon);
    ui->PreviewImage->setPixmap(icon.pixmap(48, 48));
    ui->PreviewImage->setVisible(true);
}

void TFileOpenForm::done(int result)
{
    // The last folder shown is stored in the record's OldCurDir.
    if (ValidRecIndex(mRecIndex) && !currentFolder().isEmpty()) {
        const QString folder = currentFolder();
        DataRecList.update(mRecIndex, [&](TDataRec& rec) { rec.OldCurDir = folder; });
    }
    AddToFilterHistory(SystemSettings.FilterHistory, ui->FilterBOX->currentText());
    saveSettings();
    // The host is told once per close when a delete or a rename has changed files.
    if (mListChanged && mHost.listChanged) mHost.listChanged();
    mListChanged = false;
    QDialog::done(result);
}

bool TFileOpenForm::eventFilter(QObject* watched, QEvent* event)
{
    const bool list = watched == ui->ListView1 || watched == ui->ListView1->viewport();
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Return or Enter in the list or in the filter box opens the selection and is
            // consumed, so the default button does not act as well.
            OpenItemClick();
            return true;
        }
        // Any other key in the list restarts the preview timer, so the preview follows once
        // keyboard moves settle.
        if (list) PreviewTimer->start();
    }
    if (watched == ui->FilterBOX->lineEdit() && event->type() == QEvent::FocusOut) {
        const QString text = ui->FilterBOX->currentText();
        AddToFilterHistory(SystemSettings.FilterHistory, text);
        // The combo's items are rebuilt from the history only when the text is not already first;
        // signals are blocked so the rebuild does not restart the filter.
        if (!text.isEmpty() && ui->FilterBOX->itemText(0) != text) {
            ui->FilterBOX->blockSignals(true);
            ui->FilterBOX->clear();
            ui->FilterBOX->addItems(SystemSettings.FilterHistory);
            ui->FilterBOX->setEditText(text);
            ui->FilterBOX->blockSignals(false);
        }
    }
    if (watched == ui->ListView1->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            // Only drags carrying URLs are accepted; true is returned either way, so the
            // viewport's own drag handling never runs.
            if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList paths;
            if (DropFilesToList(drop->mimeData(), paths)) {
                drop->acceptProposedAction();
                dropFiles(paths);
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- commands ------------------------------------------------------------------------------

void TFileOpenForm::openSelected(bool addListOnly)
{
    const QStringList paths = mPane->files().selectedPaths();
    if (paths.isEmpty() || !mHost.openFiles) return;
    // The dialog closes only when the host reports success and the close-after-open box is
    // checked.
    if (mHost.openFiles(paths, AddListF, addListOnly) && ui->OpenAfterCloseChk->isChecked())
        accept();
}

void TFileOpenForm::ExplorerClick()
{
    if (FolderExists(currentFolder())) ShowFolder(currentFolder());
}

void TFileOpenForm::UpdateClick()
{
    if (editF) return;
    mPane->refresh();
    ui->ListView1->setFocus();
}

void TFileOpenForm::CopyClick()
{
    if (editF) {
        // While a name is edited, copying takes the row's text, not the file.
        QGuiApplication::clipboard()->setText(ui->ListView1->currentItem()->text(0));
        return;
    }
    CopyFiles(mPane->files().selectedPaths());
}

void TFileOpenForm::PasteClick()
{
    // Each copied destination is put into the list through showCopied.
    CopyFilesIntoFolder(PasteSources(), currentFolder(), true,
                        [this](const QString& destination, bool) { showCopied(destination); });
}

void TFileOpenForm::showCopied(const QString& destination)
{
    // The stat below needs the file to be there.
    WaitForFile(destination, true);
    TFolderFileList& files = mPane->files();
    TFileList& entries = files.entries();
    const int firstSelected = firstSelectedRow();
    // With "b.txt" selected and "a.txt" pasted, the old "a.txt" entry goes and the new one is
    // inserted right after "b.txt". Without a selection, or when the selected row is the pasted
    // name itself, the entry goes to the end.
    QString after = firstSelected < 0 ? QString() : entries.at(firstSelected).Name;
    const QString name = FileNameOf(destination);
    entries.removeIf([&](const TFileEntry& e) { return e.Name == name; });
    if (after == name) after.clear();
    qsizetype at = entries.size();
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i).Name == after) at = i + 1;
    FolderEntry copy;
    StatPath(destination, copy);
    entries.insert(at, TFileEntry{name, copy.size, copy.mtime()});
    files.show(int(at));
    updateCommands();
}

void TFileOpenForm::dropFiles(const QStringList& paths)
{
    raise();
    activateWindow();
    SeriesQuestion question(true);
    bool failed = false;
    for (const QString& source : paths) {
        const QString destination = currentFolder() + FileNameOf(source);
        // A file dropped onto its own place is skipped.
        if (SameFile(source, destination)) continue;
        // Folders and files from system folders are refused one by one; the rest of the drop goes
        // on.
        if (IsInSystemFolder(source) || FolderExists(source)) {
            InfoBox(source + u" はｺﾋﾟｰできません。");
            continue;
        }
        // Any state other than Missing counts as taken and asks before overwriting.
        if (ProbePath(destination) != Existence::Missing) {
            const Answer answer = question.ask(
                destination + u'\r' + u"と同名のファイルが存在します。上書きしてよろしいですか?");
            if (answer == Answer::Cancel) break;
            if (answer == Answer::No) continue;
        }
        // The list reloads after each good copy; failures are reported once, after the loop.
        if (CopyOneFile(source, destination, false))
            reload();
        else
            failed = true;
    }
    if (failed)
        InfoBox(QStringLiteral("ｺﾋﾟｰに失敗しました。ﾌｧｲﾙが使用中か、ﾃﾞｨｽｸの空きがありません。"));
}

void TFileOpenForm::restore(bool all)
{
    if (!restoreAllowed()) return;
    const QStringList paths = all ? mPane->files().allPaths() : mPane->files().selectedPaths();
    const QList<RestoreItem> plan = RestorePlan(paths, DataRecList.at(mRecIndex));
    if (plan.isEmpty()) return;
    // The question names the folder of the first destination.
    const QString& first = plan.first().destination;
    const QString question =
        RestoreQuestion(RestoreNames(paths), first.left(first.lastIndexOf(u'/') + 1));
    // Enter must never overwrite the user's files.
    if (AskYesNoSafe(question, false) != Answer::Yes) return;
    // A restore of a whole folder is no sign of work on those files: the list stays.
    runRestore(plan, !all);
}

void TFileOpenForm::RestoreElsewhereClick()
{
    if (!restoreAllowed()) return;
    const QList<RestoreItem> plan =
        PlanElsewhere(this, mPane->files().selectedPaths(), DataRecList.at(mRecIndex));
    if (!plan.isEmpty()) runRestore(plan, true);
}

void TFileOpenForm::runRestore(const QList<RestoreItem>& plan, bool addToList)
{
    const TDataRec rec = DataRecList.at(mRecIndex);
    // A maximum of at least 1 keeps the bar from turning into a busy indicator.
    ui->ProgressBar1->setMaximum(std::max<int>(1, int(plan.size())));
    const RestoreOutcome outcome = RestoreItems(plan, [this](int step) {
        ui->ProgressBar1->setValue(step);
        ui->ProgressBar1->repaint(); // the copies hold the event loop
    });
    writeLog(outcome);
    bool added = false;
    if (addToList && AddListF && mHost.addToList) {
        for (const QString& destination : outcome.restored) {
            // Only restored files under the backup's target folder go onto the list, and only once
            // they can be found.
            if (!PathPrefixMatch(rec.TagetDir, destination, false)) continue;
            if (!WaitForFile(destination, true)) continue;
            mHost.addToList(destination);
            added = true;
        }
    }
    if (added && mHost.showList)
        mHost.showList(mPane->files().sortType(), mPane->files().sortFlip());
    // Every restore is told, failures included, also when nothing went onto the list.
    InfoBox(RestoreDoneText(outcome));
    QProgressBar* bar = ui->ProgressBar1;
    // The bar clears after 2 seconds; with the bar as context the timer does nothing once the bar
    // is gone.
    QTimer::singleShot(2000, bar, [bar] { bar->setValue(0); });
}

void TFileOpenForm::writeLog(const RestoreOutcome& outcome)
{
    if (!outcome.log.isEmpty() && mHost.writeLog)
        mHost.writeLog(RestoreLogLines(outcome, QDateTime::currentDateTime()));
}

void TFileOpenForm::DeleteClick()
{
    if (editF) return;
    const QStringList paths = mPane->files().selectedPaths();
    if (paths.isEmpty()) return;
    // Taken before deleting, so the reload selects the row now at the same place.
    const int first = firstSelectedRow();
    SeriesQuestion question(paths.size() > 1);
    for (const QString& path : paths) {
        const Answer answer = question.ask(path + u'\r' + u"を削除します。よろしいですか?");
        if (answer == Answer::Cancel) break;
        if (answer == Answer::No) continue;
        // A file that could not be moved stays on the host's list.
        if (!SendToRecycleBin(path)) {
            InfoBox(path + u'\r' + u"をごみ箱に移動できませんでした。");
            continue;
        }
        if (mHost.removeFromList) mHost.removeFromList(path);
    }
    // Set even when every answer was No.
    mListChanged = true;
    reload(first);
}

int TFileOpenForm::firstSelectedRow() const
{
    for (int i = 0; i < ui->ListView1->topLevelItemCount(); ++i)
        if (ui->ListView1->topLevelItem(i)->isSelected()) return i;
    return -1;
}

// ---- rename --------------------------------------------------------------------------------

void TFileOpenForm::RenameClick()
{
    QTreeWidgetItem* item = ui->ListView1->currentItem();
    if (editF || !item || !item->isSelected()) return;
    // A model file keeps its references only when the model program renames it.
    if (IsSolidWorksModel(item->text(0))) {
        StartSolidWorksExplorer(currentFolder() + item->text(0), this);
        return;
    }
    editF = true;
    mEditedName = item->text(0);
    mHeldKeys.clear();
    // Cut, copy, paste and delete lose their keys while editing, so those keys reach the edit box.
    for (QAction* action : std::as_const(mEditKeys)) {
        mHeldKeys.append(action->shortcut());
        action->setShortcut({});
    }
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    ui->ListView1->editItem(item, 0);
}

void TFileOpenForm::renameEdited(QTreeWidgetItem* item)
{
    // itemChanged also fires for other changes of the row; only a real change of name while
    // editing renames the file.
    if (!editF || item->text(0) == mEditedName) return;
    // RenameFile returns the name the file ends up with; when it equals the old name, nothing is
    // marked as changed.
    const QString final = RenameFile(item->text(0), currentFolder(), mEditedName);
    {
        // Blocked so that setting the text does not call this method again.
        const QSignalBlocker blocker(ui->ListView1);
        item->setText(0, final);
    }
    for (TFileEntry& e : mPane->files().entries())
        if (e.Name == mEditedName) e.Name = final;
    if (final != mEditedName) mListChanged = true;
    // Later edits in the same session compare with the name the file has now.
    mEditedName = final;
}

void TFileOpenForm::endEdit()
{
    if (!editF) return;
    editF = false;
    // Shortcuts are restored by index, up to the shorter of the two lists.
    for (qsizetype i = 0; i < mEditKeys.size() && i < mHeldKeys.size(); ++i)
        mEditKeys.at(i)->setShortcut(mHeldKeys.at(i));
    if (QTreeWidgetItem* item = ui->ListView1->currentItem()) {
        const QSignalBlocker blocker(ui->ListView1);
        // The editable flag that RenameClick set is removed again.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
}

// ---- named copy and versions ------------------------------------------------------------------

void TFileOpenForm::NamedCopyClick()
{
    const QStringList selected = mPane->files().selectedPaths();
    // A named copy needs exactly one selected file.
    if (editF || selected.size() != 1) return;
    QString name;
    try {
        TNamedCopyForm form(selected.first(), this);
        if (form.exec() == QDialog::Accepted) name = form.newName();
    } catch (const std::exception&) {
        InfoBox(QStringLiteral("Error:FO004"));
    }
    if (name.isEmpty()) return;
    const QString destination = currentFolder() + name;
    // A copy onto the source itself is skipped; the list is updated only after a good copy.
    if (!SameFile(destination, selected.first()) &&
        CopyOneFile(selected.first(), destination, true))
        showCopied(destination);
}

void TFileOpenForm::VersionsClick()
{
    const QStringList selected = mPane->files().selectedPaths();
    if (selected.isEmpty() || !ValidRecIndex(mRecIndex)) return;
    const TDataRec rec = DataRecList.at(mRecIndex);
    TFileVersionsForm form(rec, selected.first(), this);
    form.exec();
    // The form's outcome is logged whether or not something was restored.
    writeLog(form.outcome());
    const QString restored = form.restored();
    if (restored.isEmpty()) return;
    if (AddListF && mHost.addToList && PathPrefixMatch(rec.TagetDir, restored, false)) {
        mHost.addToList(restored);
        if (mHost.showList) mHost.showList(mPane->files().sortType(), mPane->files().sortFlip());
    }
    // The list reloads only when the restored file lies in the folder shown.
    if (SameFile(restored.left(restored.lastIndexOf(u'/') + 1), currentFolder()))
        reload(firstSelectedRow());
}

} // namespace velv
