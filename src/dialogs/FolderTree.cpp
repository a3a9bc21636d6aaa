/*
 * TFolderTree is a lazily filled folder tree with two roots, home and "/", whose nodes carry their
 * absolute path with a trailing slash and read their sub-folders only when first opened.
 * TFolderFileList lists one folder's files into a flat QTreeWidget, at once or on a worker thread,
 * where a generation counter drops any listing overtaken by a newer request. TFolderPane joins
 * them: a change of tree folder restarts a single-shot timer that loads its files, Enter and F5
 * load at once, and listLoaded reports each result.
 */
#include "dialogs/FolderTree.h"

#include "engine/FileOps.h"
#include "engine/SelectionRules.h"
#include "gui/ImageList.h"
#include "platform/FileSystem.h"
#include "platform/HandOver.h"
#include "platform/MessageBox.h"
#include "platform/ScreenScale.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <algorithm>
#include <memory>

namespace velv {

namespace {

// Each tree item keeps its folder path under kPathRole and, under kFilledRole, whether its
// sub-folders have already been read.
constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;

QString HomeFolder()
{
    return WithTrailingBackslash(QDir::homePath());
}

} // namespace

TFolderTree::TFolderTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // A deep folder's name is shown whole, the pane scrolling sideways, rather than cut to
    // "BackUp…" where every revision folder looks alike.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Sub-folders are read on the first expansion of an item, not when it is created.
    connect(this, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { fillChildren(item); });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) emit folderSelected(folderOf(item));
    });
    // The home root comes first and "/" last; selectFolder relies on "/" being the last top-level
    // item as its fallback.
    const QString home = HomeFolder();
    // When home is "/" itself only the "/" root is added, so no folder appears twice.
    if (home != u'/') addNode(nullptr, home, QDir::home().dirName() + u" (ﾎｰﾑ)");
    addNode(nullptr, QStringLiteral("/"), QStringLiteral("/"));
}

void TFolderTree::setShowHidden(bool show)
{
    mShowHidden = show;
}

QString TFolderTree::folderOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kPathRole).toString() : QString();
}

QString TFolderTree::selectedFolder() const
{
    return folderOf(currentItem());
}

QTreeWidgetItem* TFolderTree::addNode(QTreeWidgetItem* parent, const QString& folder,
                                      const QString& caption)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, caption);
    item->setData(0, kPathRole, folder);
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    // Whether it has sub-folders is known only once it is read, when it is opened.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

bool TFolderTree::fillChildren(QTreeWidgetItem* item)
{
    // The flag is set before reading, so a folder is read at most once until refreshSelected
    // clears it; a later call returns true without reading, whatever the first read gave.
    if (item->data(0, kFilledRole).toBool()) return true;
    item->setData(0, kFilledRole, true);
    const QString folder = folderOf(item);
    QList<FolderEntry> entries;
    const ListStatus status = ListFolder(folder, entries, nullptr, nullptr, ListDetail::KindsOnly);
    QStringList names;
    for (const FolderEntry& e : std::as_const(entries)) {
        // Hidden entries are skipped unless setShowHidden(true) was called.
        if (e.hidden && !mShowHidden) continue;
        // A link is shown when it leads to a folder: users keep links to their work.
        if (e.isDir || (e.isLink && FolderExists(folder + e.name))) names.append(e.name);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString& name : std::as_const(names))
        addNode(item, folder + name + u'/', name);
    // Now that the children are known, a folder without any loses its expand arrow.
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // An InvalidName status still counts as read; any other failure greys the item and gives it a
    // tooltip.
    const bool readable = status == ListStatus::Ok || status == ListStatus::InvalidName;
    if (!readable) {
        item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
        item->setToolTip(0, QStringLiteral("ﾌｫﾙﾀﾞを読み込めません。"));
    }
    return readable;
}

QTreeWidgetItem* TFolderTree::childNamed(QTreeWidgetItem* item, const QString& name)
{
    fillChildren(item);
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->text(0) == name) return item->child(i);
    // A hidden folder asked for by path is shown all the same.
    const QString folder = folderOf(item) + name + u'/';
    // Returns null when no such folder exists, which ends the walk in selectFolder.
    return FolderExists(folder) ? addNode(item, folder, name) : nullptr;
}

bool TFolderTree::selectFolder(const QString& folder)
{
    const QString target = WithTrailingBackslash(folder);
    // A relative path returns false without selecting anything.
    if (!target.startsWith(u'/')) return false;
    QTreeWidgetItem* node = nullptr;
    // The first root other than "/" that prefixes the target is chosen, else the last root, "/".
    // With home "/home/u/", "/home/u/docs/a" gives the home root and the parts docs and a, while
    // "/etc/x" gives the "/" root and the parts etc and x.
    for (int i = 0; i < topLevelItemCount() && !node; ++i) {
        const QString root = folderOf(topLevelItem(i));
        if (target.startsWith(root) && root != u'/') node = topLevelItem(i);
    }
    if (!node) node = topLevelItem(topLevelItemCount() - 1);
    const QStringList parts = target.mid(folderOf(node).size()).split(u'/', Qt::SkipEmptyParts);
    bool complete = true;
    // The walk stops at the first part that does not exist, leaving the deepest existing folder
    // selected and returning false; each parent passed is expanded.
    for (const QString& part : parts) {
        QTreeWidgetItem* child = childNamed(node, part);
        if (!child) {
            complete = false;
            break;
        }
        node->setExpanded(true);
        node = child;
    }
    // Opened, so that the folders one may go on to are in sight without a click.
    node->setExpanded(true);
    setCurrentItem(node);
    revealCurrent();
    return complete;
}

void TFolderTree::revealCurrent()
{
    QTreeWidgetItem* item = currentItem();
    if (!item) return;
    resizeColumnToContents(0); // the header would follow only on its next turn
    // Centred, so that the folders around it show too.
    scrollToItem(item, QAbstractItemView::PositionAtCenter);
    // A deep node's name lies right of a narrow pane: its end is brought in as far as its
    // icon stays in sight.
    const QRect cell = visualItemRect(item);
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    // textEnd is where the caption ends in viewport pixels, counting the icon and the focus
    // margins.
    const int textEnd = cell.left() + icon + fontMetrics().horizontalAdvance(item->text(0)) +
                        4 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    // The shift is how far that end passes the viewport's right edge, capped by the cell's left
    // edge so the icon never scrolls out: with cell.left 300 and textEnd 728 in a 500-pixel
    // viewport it scrolls 228, and with cell.left 100 and the same textEnd only 100.
    const int over = std::min(textEnd - viewport()->width(), cell.left());
    if (over > 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() + over);
}

// Drops the current item's children and clears its filled flag and grey marking so fillChildren
// reads the folder again; the expanded state is put back afterwards, and the result is whether the
// new read succeeded.
bool TFolderTree::refreshSelected()
{
    QTreeWidgetItem* item = currentItem();
    if (!item) return false;
    const bool expanded = item->isExpanded();
    qDeleteAll(item->takeChildren());
    item->setData(0, kFilledRole, false);
    item->setForeground(0, palette().brush(QPalette::Active, QPalette::Text));
    item->setToolTip(0, {});
    const bool ok = fillChildren(item);
    item->setExpanded(expanded);
    return ok;
}

// Header clicks emit sectionClicked but the view sorts nothing itself; sortByColumn reorders the
// entries and redraws them.
TFolderFileList::TFolderFileList(QTreeWidget* view) : mView(view)
{
    mView->setRootIsDecorated(false);
    mView->setUniformRowHeights(true);
    mView->header()->setSectionsClickable(true);
    mView->header()->setSortIndicatorShown(false);
}

void TFolderFileList::setCategoryBackUp(int index)
{
    mCategories.reset();
    if (ValidRecIndex(index)) mCategories = DataRecList.at(index).filttext;
}

bool TFolderFileList::load(const QString& folder, const QString& mask, const QString& filter,
                           bool force, int selectIndex)
{
    if (!force && mLoaded && folder == mFolder) return true;
    ++mGeneration; // an answer still on its way is out of date
    TFileList list;
    // The entries are replaced whatever ListFolderFiles returns, and its result is passed on.
    const bool ok = ListFolderFiles(folder + mask, list, true, filter, false);
    setEntries(folder, std::move(list), selectIndex);
    return ok;
}

void TFolderFileList::setEntries(const QString& folder, TFileList list, int selectIndex)
{
    // The program's own records are no files of the user's.
    list.removeIf([](const TFileEntry& e) {
        return e.Name == kBackUpDataName || e.Name == kSynchroDataName;
    });
    mFolder = folder;
    mLoaded = true;
    // Every new listing is shown sorted by time, whatever order an earlier header click chose.
    SortFileEntries(list, Tsorttype2::timesort, false);
    mEntries = std::move(list);
    show(selectIndex);
}

namespace {

// Shared through a shared_ptr by the worker thread, which fills it, and the handler on the view's
// thread, which reads it.
struct Listing
{
    QList<FolderEntry> entries;
    ListStatus status = ListStatus::Failed;
};

} // namespace

void TFolderFileList::loadInBackground(const QString& folder, const QString& mask,
                                       const QString& filter, int selectIndex,
                                       std::function<void(bool)> done)
{
    // The generation taken here is compared when the listing returns; any later load or
    // loadInBackground raises it, so this result is then dropped and done is never called for it.
    const quint64 generation = ++mGeneration;
    // A drive that is not ready empties the list and calls done(false) before returning, with no
    // thread started.
    if (!CheckDriveReady(folder, false)) {
        setEntries(folder, {}, 0);
        done(false);
        return;
    }
    auto listing = std::make_shared<Listing>();
    // The listing comes back through QThread::finished, a queued signal: marked, so that a
    // ThreadSanitizer build sees the hand-over it cannot see inside Qt.
    QThread* thread = QThread::create([listing, folder] {
        listing->status = ListFolder(folder, listing->entries);
        HandOver(listing.get());
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The handler's context object is the view, so it runs on the view's thread after the worker
    // finishes.
    QObject::connect(thread, &QThread::finished, mView, [=, this] {
        TakeOver(listing.get());
        if (generation != mGeneration) return;
        TFileList list;
        const bool ok =
            SelectFolderFiles(listing->entries, listing->status, mask, list, true, filter, false);
        setEntries(folder, std::move(list), selectIndex);
        done(ok);
    });
    thread->start();
}

namespace {

// A transparent 16×16 icon for rows without a category icon, so every name starts at the same
// place.
QIcon BlankRowIcon()
{
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

} // namespace

void TFolderFileList::show(int selectIndex)
{
    mView->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(mEntries.size());
    const QIcon blank = BlankRowIcon();
    for (const TFileEntry& e : std::as_const(mEntries)) {
        auto* row = new QTreeWidgetItem;
        row->setText(0, e.Name);
        row->setText(1, FormatEntryTime(e.Time));
        row->setText(2, FormatEntrySize(e.Size));
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        const int icon = mCategories ? CategoryIcon(*mCategories, e.Name) : 0;
        row->setIcon(0, icon ? VelvIcon(u"bit" + QString::number(icon)) : blank);
        rows.append(row);
    }
    mView->addTopLevelItems(rows);
    if (rows.isEmpty()) return;
    // The row to select is clamped into range: with five rows, 7 selects the last row and -1 the
    // first.
    QTreeWidgetItem* row = rows.at(std::clamp(selectIndex, 0, int(rows.size()) - 1));
    mView->setCurrentItem(row);
    mView->scrollToItem(row);
}

// Widens the date column to fit a sample time's text and sets the size column to fit a nine-digit
// size, each at least as wide as its header asks, then narrows the name column so all three fit
// beside a scroll bar.
void FitDateAndSizeColumns(QTreeWidget* view)
{
    QHeaderView* header = view->header();
    const int margin =
        2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const auto wanted = [&](int column, const QString& widest) {
        return std::max(view->fontMetrics().horizontalAdvance(widest) + margin + ScaleX(4),
                        header->sectionSizeHint(column));
    };
    const int date =
        std::max(header->sectionSize(1),
                 wanted(1, FormatEntryTime(QDateTime(QDate(2028, 12, 28), QTime(20, 58)))));
    // The last column stretches over what is left: its own width is no claim.
    const int size = wanted(2, FormatEntrySize(999'999'999));
    header->resizeSection(1, date);
    header->resizeSection(2, size);
    // Room as if the rows already needed a scroll bar, so that one coming hides nothing.
    const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    // For example a 600-pixel view with a 1-pixel frame, a 16-pixel scroll bar, a 120-pixel date
    // and an 80-pixel size leaves 382 for names; a wider name column is cut to that, though never
    // below the header's minimum.
    const int room = view->width() - 2 * view->frameWidth() - scrollBar - date - size;
    if (header->sectionSize(0) > room)
        header->resizeSection(0, std::max(room, header->minimumSectionSize()));
}

// Columns 0, 1 and 2 sort by name, time and size; a click on the column already in force flips the
// order, a new column starts unflipped, and other columns are ignored.
void TFolderFileList::sortByColumn(int column, bool sizeColumn)
{
    static constexpr Tsorttype2 kOrders[] = {Tsorttype2::namesort, Tsorttype2::timesort,
                                             Tsorttype2::sizesort};
    if (column < 0 || column > 2) return;
    if (column == 2 && !sizeColumn) {
        // Re-sorted by the order in force.
    } else if (kOrders[column] == mSort) {
        mFlip = !mFlip;
    } else {
        mSort = kOrders[column];
        mFlip = false;
    }
    const QTreeWidgetItem* current = mView->currentItem();
    const QString name = current ? current->text(0) : QString();
    const QString time = current ? current->text(1) : QString();
    SortFileEntries(mEntries, mSort, mFlip);
    // The current row is found again by name and shown time; when several match the last wins, and
    // when none does the first row is selected.
    int index = 0;
    for (qsizetype i = 0; i < mEntries.size(); ++i)
        if (mEntries.at(i).Name == name && FormatEntryTime(mEntries.at(i).Time) == time)
            index = int(i);
    show(index);
}

QStringList TFolderFileList::selectedPaths() const
{
    QStringList paths;
    // Paths come in view order, each the folder, which ends in a slash, followed by the row's
    // name.
    for (int i = 0; i < mView->topLevelItemCount(); ++i)
        if (mView->topLevelItem(i)->isSelected())
            paths.append(mFolder + mView->topLevelItem(i)->text(0));
    return paths;
}

QStringList TFolderFileList::allPaths() const
{
    QStringList paths;
    for (const TFileEntry& e : mEntries)
        paths.append(mFolder + e.Name);
    return paths;
}

TFolderPane::TFolderPane(QDialog* owner, TFolderTree* tree, QTreeWidget* list)
    : QObject(owner), mTree(tree), mList(list), mFiles(list), mTimer(this)
{
    mTimer.setObjectName(QStringLiteral("ReloadTimer"));
    mTimer.setSingleShot(true);
    // The timer is single-shot and restarted by every selection change, so stepping through the
    // tree loads only the folder the user stops on, 600 ms after the last move.
    mTimer.setInterval(600);
    connect(&mTimer, &QTimer::timeout, this, [this] { reload(); });
    connect(mTree, &TFolderTree::folderSelected, this, [this](const QString& folder) {
        mCurrent = folder;
        if (!mStarting) mTimer.start();
        emit folderChanged(folder);
    });
    connect(mList->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { mFiles.sortByColumn(column, mSizeSortable); });
    // A click that leaves no row selected makes the first row current again.
    connect(mList, &QTreeWidget::itemClicked, this, [this] {
        if (mList->selectedItems().isEmpty() && mList->topLevelItemCount() > 0)
            mList->setCurrentItem(mList->topLevelItem(0));
    });
    mTree->installEventFilter(this);
    auto* refreshAction = new QAction(owner);
    refreshAction->setObjectName(QStringLiteral("RefreshAction"));
    refreshAction->setShortcut(Qt::Key_F5);
    refreshAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshAction, &QAction::triggered, this, &TFolderPane::refresh);
    owner->addAction(refreshAction);
}

void TFolderPane::setChooserFields(int activeColorIndex, int filtMode)
{
    mFiles.setCategoryBackUp(activeColorIndex);
    // Mode 1 lists only .exe files; any other mode lists all.
    mMask = filtMode == 1 ? QStringLiteral("*.exe") : QStringLiteral("*.*");
}

void TFolderPane::start(const QString& folder)
{
    // While mStarting is set, the selection changes made by selectFolder do not start the reload
    // timer, since start loads at once below.
    mStarting = true;
    // A folder not made yet (or gone) opens at what still exists of its path, which is
    // where the user goes on from; nothing at all opens at home, where the work is.
    const bool absolute = folder.startsWith(u'/');
    mTree->selectFolder(absolute ? folder : HomeFolder());
    mCurrent = mTree->selectedFolder();
    mStarting = false;
    // Once the dialog has its final size: scrolled before, the node may lie outside.
    QTimer::singleShot(0, mTree, [tree = mTree] { tree->revealCurrent(); });
    reload(true);
}

bool TFolderPane::reload(bool force, int selectIndex)
{
    // Stopping the timer keeps a pending delayed reload from running again after this one.
    mTimer.stop();
    if (mCurrent.isEmpty()) return false;
    if (!mBackground) {
        const bool ok = mFiles.load(mCurrent, mMask, mFilter, force, selectIndex);
        emit listLoaded(ok);
        return ok;
    }
    // In background mode a folder already listed is skipped unless forced; otherwise true only
    // means a listing was started, its result arriving through listLoaded.
    if (!force && mCurrent == mFiles.folder()) return true;
    mFiles.loadInBackground(mCurrent, mMask, mFilter, selectIndex,
                            [this](bool ok) { emit listLoaded(ok); });
    return true;
}

void TFolderPane::refresh()
{
    // An unreadable folder is reported in a message box, but its files are still loaded again.
    if (!mTree->refreshSelected()) InfoBox(QStringLiteral("Error:FBUpdate"));
    mCurrent = mTree->selectedFolder();
    reload(true);
}

bool TFolderPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mTree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter loads the selected folder at once instead of waiting for the timer.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            reload();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velv
