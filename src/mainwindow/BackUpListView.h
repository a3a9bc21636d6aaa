#pragma once
// The main window's file list: the rows of the current backup's file list (at most
// kMaxShownRows), its columns with their limits, the selection kept in view with a margin,
// and the icon preview, which the window places beside the list's top right corner.

#include "settings/FileListModel.h"

#include <QTreeWidget>

class QFrame;
class QLabel;
class QMenu;
class QTimer;

namespace velv {

class TJobControl;

class TBackUpListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TBackUpListView(QWidget* parent = nullptr);

    // Asked whether a job runs: no preview then.
    void SetJobs(const TJobControl* jobs) { mJobs = jobs; }
    // The file actions' menu: its entries also answer their keys inside the list.
    void SetPopupMenu(QMenu* menu);

    // The one way the rows are rebuilt: updates off, clear, fill, updates on.
    void Refill(int recindex);
    // Adds the rows of the record's file list (folder column and colour marks on request).
    void FillFileListView(int recindex, bool FolderF, bool IconF);
    // Selects row `Index` (clamped), scrolls it into view and stores it in the record.
    void SelectList(int recindex, int Index);
    // Sorts the record's list in `order`, refills and selects the row selected before.
    void SortBy(int recindex, Tsorttype2 order, bool flip);
    void Preview(int recindex);
    // The preview's frame, for the window's layout: over the list it would hide a column.
    QWidget* PreviewPanel() const;
    int FirstSelectedRow() const;
    // Full paths of the selected rows in row order.
    QStringList SelectedPathList() const;

signals:
    // Whether the list's file actions can apply (something is selected).
    void listActionsWanted(bool on);
    // Up at the first row leaves the list for the tabs.
    void leaveUpwards();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // The list always shows the current backup.
    static int CurrentRecIndex();

    const TJobControl* mJobs = nullptr;
    QMenu* mPopupMenu = nullptr;
    QFrame* previewpanel = nullptr;
    QLabel* Image1 = nullptr;
    QTimer* IconPreviewTimer = nullptr;
};

} // namespace velv
