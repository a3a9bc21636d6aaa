#pragma once
// The folder tree and the file list that the choosers and the file browser share: a tree
// of real folders under the user's home and the root, filled as the user opens a node,
// and the list of one folder's files with its column sort.

#include "settings/DataRec.h"
#include "settings/FileListModel.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <optional>

class QAction;
class QDialog;

namespace velv {

class TFolderTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TFolderTree(QWidget* parent = nullptr);

    // Hidden folders (names beginning with ".") are left out unless shown.
    void setShowHidden(bool show);

    // Opens the nodes down to `folder` and makes it current. False, with the nearest
    // ancestor current, when the tree cannot show it.
    bool selectFolder(const QString& folder);
    // The current node's folder with its trailing "/"; empty without one.
    QString selectedFolder() const;
    static QString folderOf(const QTreeWidgetItem* item);

    // Scrolls the current node into view, its whole name as far as the pane allows.
    void revealCurrent();

    // Reads the current node's sub-folders again. False when the folder cannot be read.
    bool refreshSelected();

signals:
    // The current node changed (by click, key or selectFolder).
    void folderSelected(const QString& folder);

private:
    QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& folder,
                             const QString& caption);
    bool fillChildren(QTreeWidgetItem* item);
    QTreeWidgetItem* childNamed(QTreeWidgetItem* item, const QString& name);

    bool mShowHidden = false;
};

// Fills a three-column list ("名前", "日付", "サイズ[byte]") with one folder's files and
// keeps its sort. The view stays owned by its form.
class TFolderFileList
{
public:
    explicit TFolderFileList(QTreeWidget* view);

    // The files of `folder` that pass `mask` and `filter` (see ListFolderFiles), newest
    // first, the row `selectIndex` selected. Unless `force`, the folder read last is not
    // read again. False after the listing's message.
    bool load(const QString& folder, const QString& mask = QStringLiteral("*.*"),
              const QString& filter = {}, bool force = false, int selectIndex = 0);
    // The same, read in another thread so that a slow folder never stops the window:
    // the rows appear when it answers, and a later load wins over an earlier one. `done`
    // hears whether the listing succeeded.
    void loadInBackground(const QString& folder, const QString& mask, const QString& filter,
                          int selectIndex, std::function<void(bool)> done);
    // A click on a column header: the column's order, reversed on a second click.
    // `sizeColumn` false re-sorts the size column by the current order.
    void sortByColumn(int column, bool sizeColumn = true);
    // The rows are marked by the colour categories of backup `index` of DataRecList;
    // an index out of range marks none.
    void setCategoryBackUp(int index);

    const QString& folder() const { return mFolder; }
    const TFileList& entries() const { return mEntries; }
    TFileList& entries() { return mEntries; }
    QStringList selectedPaths() const;
    QStringList allPaths() const;
    // Shows the entries again; the row `selectIndex` (clamped) is selected and current.
    void show(int selectIndex);
    Tsorttype2 sortType() const { return mSort; }
    bool sortFlip() const { return mFlip; }

private:
    void setEntries(const QString& folder, TFileList list, int selectIndex);

    QTreeWidget* mView;
    quint64 mGeneration = 0;
    std::optional<Tfilttext> mCategories;
    QString mFolder;
    bool mLoaded = false;
    TFileList mEntries;
    Tsorttype2 mSort = Tsorttype2::noSort;
    bool mFlip = false;
};

// Widens the date and size columns of such a list to their longest texts (a size up to
// 1 GB) and its header captions, taking the room from the name column, which alone may be
// cut short; a column the user made wider stays so.
void FitDateAndSizeColumns(QTreeWidget* view);

// Ties a folder tree to a file list the way every browsing dialog wants it: a folder
// chosen by key is read 600 ms after the last key (at once on Enter), F5 reads the tree
// node and the list again, and a header click sorts.
class TFolderPane : public QObject
{
    Q_OBJECT
public:
    // Adds the F5 action to `owner`. The timer is named "ReloadTimer".
    TFolderPane(QDialog* owner, TFolderTree* tree, QTreeWidget* list);

    // Selects `folder` in the tree, opened and in view, without the reload delay and reads
    // the list; its nearest existing parent when it does not exist, the home folder when
    // `folder` is empty.
    void start(const QString& folder);
    // Reads the current folder's list (unless it is the one read last and not `force`).
    bool reload(bool force = false, int selectIndex = 0);
    // F5: the tree node ("Error:FBUpdate" when it cannot be read), then the list.
    void refresh();

    void setMask(const QString& mask) { mMask = mask; }
    // The choosers' fields: the backup whose colour categories mark the files, and
    // `filtMode` 1 for "*.exe" only.
    void setChooserFields(int activeColorIndex, int filtMode);
    void setFilter(const QString& filter) { mFilter = filter; }
    void setSizeSortable(bool sortable) { mSizeSortable = sortable; }
    // Folders are read in another thread; listLoaded tells when the rows are there.
    void setBackground(bool background) { mBackground = background; }

    const QString& current() const { return mCurrent; }
    TFolderFileList& files() { return mFiles; }
    QTimer& reloadTimer() { return mTimer; }

signals:
    void folderChanged(const QString& folder);
    void listLoaded(bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFolderTree* mTree;
    QTreeWidget* mList;
    TFolderFileList mFiles;
    QTimer mTimer;
    QString mCurrent;
    QString mMask = QStringLiteral("*.*");
    QString mFilter;
    bool mSizeSortable = true;
    bool mStarting = false;
    bool mBackground = false;
};

} // namespace velv
