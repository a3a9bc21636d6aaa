/*
 * Shows the file entries of one backup record as a list, with the first selected file's system
 * icon as a preview. Rows come from DataRecList, and the shown row is written back as the record's
 * SelectFileItem, so a resize can scroll to it again. Clicks, and key presses once they pause for
 * 600 ms, refresh the preview, which stays hidden while a job runs. listActionsWanted reports
 * whether anything is selected, so the owner can enable its list actions.
 */
#include "mainwindow/BackUpListView.h"

#include "gui/ImageList.h"
#include "gui/OneShot.h"
#include "mainwindow/JobControl.h"
#include "platform/MessageBox.h"
#include "platform/ScreenScale.h"
#include "settings/SystemSettings.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace velv {

namespace {

// A transparent 16×16 image, so rows without a category icon still reserve the icon space.
QIcon BlankIcon()
{
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

// Builds one row: the name, the folder when asked, the time and a right-aligned size; the
// unique_ptr frees a half-built row if a call throws, and release hands ownership to the caller.
QTreeWidgetItem* MakeRow(const TFileEntry& e, const Tfilttext& filttext, bool folderF, bool iconF)
{
    auto item = std::make_unique<QTreeWidgetItem>();
    const QString fileName = EntryFileName(e.Name);
    item->setText(0, fileName);
    if (folderF) item->setText(1, EntryFolder(e.Name));
    item->setText(2, FormatEntryTime(e.Time));
    item->setText(3, FormatEntrySize(e.Size));
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    if (iconF) {
        // A row without a category keeps a blank mark, so its name lines up.
        const int icon = CategoryIcon(filttext, fileName);
        // Category 3, for example, becomes the image "bit3"; zero means no category and is stored
        // as an empty name under Qt::UserRole.
        const QString image = icon ? QStringLiteral("bit%1").arg(icon) : QString();
        item->setIcon(0, icon ? VelvIcon(image) : BlankIcon());
        item->setData(0, Qt::UserRole, image);
    }
    return item.release();
}

} // namespace

TBackUpListView::TBackUpListView(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("BackUpList"));
    setColumnCount(4);
    setHeaderLabels({QStringLiteral("名前"), QStringLiteral("フォルダ"), QStringLiteral("日付"),
                     QStringLiteral("サイズ[byte]")});
    headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setIconSize(QSize(ScaleX(12), ScaleX(12)));
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(false);
    setColumnWidth(2, ScaleX(110));
    // Each column keeps to its limits, however far it is dragged.
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Name and folder columns stay within 50 to 1200 scaled pixels, date and size within 80 to
        // 800; the corrective resize fires this signal again with an in-range width, which ends
        // it.
        const int low = ScaleX(column < 2 ? 50 : 80);
        const int high = ScaleX(column < 2 ? 1200 : 800);
        if (width < low || width > high)
            header()->resizeSection(column, std::clamp(width, low, high));
    });
    // The selection stays visible when the list loses the focus.
    QPalette pal = palette();
    // lighter(130) gives 130% of the active highlight's brightness, while the highlighted text
    // keeps its active colour.
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight).lighter(130));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
    connect(this, &QTreeWidget::itemSelectionChanged, this,
            [this] { emit listActionsWanted(!selectedItems().isEmpty()); });
    connect(this, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The action state is refreshed before the menu opens, so its items match the selection
        // under the right click.
        emit listActionsWanted(!selectedItems().isEmpty());
        if (mPopupMenu) mPopupMenu->popup(viewport()->mapToGlobal(p));
    });
    connect(this, &QTreeWidget::itemClicked, this, [this] { Preview(CurrentRecIndex()); });

    previewpanel = new QFrame(this);
    previewpanel->setObjectName(QStringLiteral("previewpanel"));
    previewpanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    previewpanel->setFixedSize(52, 52);
    Image1 = new QLabel(previewpanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(2, 2, 48, 48);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->hide();

    // Restarted by each key press in event(); the timed preview appears only once keys pause for
    // 600 ms.
    IconPreviewTimer = OneShot(this, QStringLiteral("IconPreviewTimer"), 600);
    connect(IconPreviewTimer, &QTimer::timeout, this, [this] { Preview(CurrentRecIndex()); });
}

int TBackUpListView::CurrentRecIndex()
{
    return SystemSettings.CurrentRecIndex;
}

void TBackUpListView::SetPopupMenu(QMenu* menu)
{
    // The actions are also added to the list, so their shortcuts can act while the menu is closed;
    // separators have nothing to trigger.
    mPopupMenu = menu;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) addAction(a);
}

void TBackUpListView::Refill(int recindex)
{
    // Repaints are off while every row is cleared and rebuilt, then turned back on once.
    setUpdatesEnabled(false);
    clear();
    FillFileListView(recindex, true, true);
    setUpdatesEnabled(true);
}

void TBackUpListView::FillFileListView(int recindex, bool FolderF, bool IconF)
{
    if (!ValidRecIndex(recindex)) return;
    const TDataRec rec = DataRecList.at(recindex);
    const TFileList& list = *rec.FileList;
    // At most kMaxShownRows rows are built, however long the file list is.
    const qsizetype rows = std::min<qsizetype>(list.size(), kMaxShownRows);
    QList<QTreeWidgetItem*> items;
    items.reserve(rows);
    try {
        for (qsizetype i = 0; i < rows; ++i)
            items.append(MakeRow(list.at(i), rec.filttext, FolderF, IconF));
    } catch (const std::exception&) {
        // The rows built so far are shown; the rest of the list stays in memory.
        InfoBox(QStringLiteral("Error:SB009\r"));
    }
    // All built rows go in with one call, including the partial set left after an exception.
    addTopLevelItems(items);
}

void TBackUpListView::SelectList(int recindex, int Index)
{
    const int rows = topLevelItemCount();
    if (rows > 0 && ValidRecIndex(recindex)) {
        // An out-of-range Index is clamped to the first or last row before it is stored as the
        // record's SelectFileItem.
        Index = std::clamp(Index, 0, rows - 1);
        DataRecList.update(recindex, [Index](TDataRec& rec) { rec.SelectFileItem = Index; });
        // Scroll with a margin of a quarter page, so the row never sits at the edge.
        const int h = std::max(sizeHintForRow(0), 1);
        // Example: if 20 rows fit, the margin is 5. With top 0 and Index 25, the bar moves to
        // 0+5+5+1=11, leaving row 25 five rows above the last visible one; with top 30 and Index
        // 10, it moves to 30-(20+5)=5.
        const int visible = std::max((viewport()->height()) / h, 1);
        const int margin = static_cast<int>(std::lround(visible / 4.0));
        QScrollBar* bar = verticalScrollBar();
        const int top = bar->value();
        if (Index - top >= visible)
            bar->setValue(top + (Index - top - visible) + margin + 1);
        else if (Index < top)
            bar->setValue(top - ((top - Index) + margin));
        clearSelection();
        QTreeWidgetItem* item = topLevelItem(Index);
        setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Runs even when there are no rows, so the preview hides and the signal reports no selection.
    Preview(recindex);
    emit listActionsWanted(!selectedItems().isEmpty());
}

void TBackUpListView::SortBy(int recindex, Tsorttype2 order, bool flip)
{
    // The selected current row is remembered by its name plus folder text and looked up again
    // case-insensitively after the re-sort; if it is not found, row 0 is chosen.
    QString remembered;
    if (QTreeWidgetItem* item = currentItem(); item && item->isSelected())
        remembered = item->text(0) + item->text(1);
    try {
        DataRecList.update(recindex,
                           [&](TDataRec& rec) { SortFileEntries(*rec.FileList, order, flip); });
    } catch (const std::exception&) {
        // A sort failure is reported, and the list is still rebuilt from whatever order the
        // entries then have.
        InfoBox(QStringLiteral("ｱｲﾃﾑのｿｰﾄ中にエラーが発生しました"));
    }
    Refill(recindex);
    int row = 0;
    for (int i = 0; i < topLevelItemCount() && !remembered.isEmpty(); ++i) {
        const QTreeWidgetItem* item = topLevelItem(i);
        if (QString(item->text(0) + item->text(1)).compare(remembered, Qt::CaseInsensitive) == 0) {
            row = i;
            break;
        }
    }
    SelectList(recindex, row);
}

int TBackUpListView::FirstSelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // Lowest row among the selected items, or -1 when none is selected.
    int first = -1;
    for (QTreeWidgetItem* item : selected) {
        const int row = indexOfTopLevelItem(item);
        if (first < 0 || row < first) first = row;
    }
    return first;
}

QStringList TBackUpListView::SelectedPathList() const
{
    QStringList paths;
    const int recindex = CurrentRecIndex();
    if (!ValidRecIndex(recindex)) return paths;
    const QString target = DataRecList.at(recindex).TagetDir;
    const TFileList list = DataRecList.fileList(recindex);
    QList<int> rows;
    for (QTreeWidgetItem* item : selectedItems())
        rows << indexOfTopLevelItem(item);
    // Rows are sorted, so the paths come in list order rather than in the order the items were
    // selected; rows past the record's current file list are skipped.
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (row >= 0 && row < list.size()) paths << ResolvePath(target, list.at(row).Name);
    return paths;
}

void TBackUpListView::Preview(int recindex)
{
    Q_UNUSED(recindex);
    const int row = FirstSelectedRow();
    const int current = CurrentRecIndex();
    const bool valid = ValidRecIndex(current);
    const QString target = valid ? DataRecList.at(current).TagetDir : QString();
    const TFileList list = valid ? DataRecList.fileList(current) : TFileList();
    // Nothing is shown while a job runs, with no selection, with no valid record, or when the row
    // lies past the file list.
    if ((mJobs && mJobs->JobRunningF()) || row < 0 || !valid || row >= list.size()) {
        Image1->hide();
        return;
    }
    // Showing now makes a pending timed preview redundant.
    IconPreviewTimer->stop();
    const QString path = ResolvePath(target, list.at(row).Name);
    static QFileIconProvider provider;
    const QIcon icon = QFileInfo::exists(path) ? provider.icon(QFileInfo(path)) : QIcon();
    // A file gone since it was listed has nothing to show.
    Image1->setVisible(!icon.isNull());
    Image1->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(48, 48));
    // The shown path, or an empty string, is kept as the label's previewPath property.
    Image1->setProperty("previewPath", icon.isNull() ? QString() : path);
}

QWidget* TBackUpListView::PreviewPanel() const
{
    return previewpanel;
}

bool TBackUpListView::event(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        // The window or the splitter changed the list's size: the list keeps to its scroll
        // position.
        const int current = CurrentRecIndex();
        // Reselecting the stored SelectFileItem applies the scroll margin again for the new
        // height.
        if (ValidRecIndex(current) && topLevelItemCount() > 0)
            SelectList(current, DataRecList.at(current).SelectFileItem);
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Up on the first row is consumed and passed on as leaveUpwards instead of moving the
        // current row.
        if (key->key() == Qt::Key_Up && currentIndex().row() == 0) {
            emit leaveUpwards();
            return true;
        }
        // Any other key restarts the 600 ms timer, so holding an arrow key previews only the row
        // where it stops.
        IconPreviewTimer->start();
    }
    return QTreeWidget::event(event);
}

bool TBackUpListView::viewportEvent(QEvent* event)
{
    // A click beside the rows still shows where the keyboard will start.
    if (event->type() == QEvent::MouseButtonRelease && topLevelItemCount() > 0 &&
        selectedItems().isEmpty())
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
    return QTreeWidget::viewportEvent(event);
}

} // namespace velv
