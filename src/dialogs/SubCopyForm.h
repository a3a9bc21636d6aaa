#pragma once
// The sync copy dialog: the user runs sync copy 1 or 2 of one backup by hand, two-way or
// one-way in either direction. It copies nothing itself: a copy button closes it with
// Accepted and the run in `Run`, which the owner starts as a job.

#include "engine/ManualSync.h"

#include <QDialog>
#include <QIcon>
#include <functional>
#include <memory>

class QLineEdit;

namespace Ui {
class TSubCopyForm;
}

namespace velv {

class TSubCopyForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSubCopyForm(QWidget* parent = nullptr);
    ~TSubCopyForm() override;

    // Set before dataload: the backup and which of its two sync copies.
    int recindex = 0;
    int OpcopyNo = 1;

    // Fills the controls from the record and offers a baton marker found in either folder.
    void dataload();
    // Icons by image-list name ("explorer", "down", "up", "syccopy1", "syccopy2").
    void loadIcon(const std::function<QIcon(const QString&)>& image);

    // The run a copy button chose; meaningful when the dialog ended Accepted.
    TSubCopyRun Run;

signals:
    void helpRequested(int context);
    // The folders and rules were kept in the record ("次回もこの設定を使う"); the owner
    // saves the backup list.
    void recordSaved();

public slots:
    // Cancel and Esc: nothing is saved; baton markers go only when the user says so.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Copy { Both, Down, Up };

    void connectControls();
    bool offerMarker(const QString& folder, bool first);
    void applyEnabling();
    void copyButtonClick(Copy kind);
    bool checkFolders(QString& folder1, QString& folder2);
    void readLists();
    void save();
    void OKBClick();
    void copyTargetRules(bool extensions, QLineEdit* listBox);
    void openExplorer();
    void chooseFolder(QLineEdit* box, const QString& errorCode);
    void chooseSubFolders(QLineEdit* box, bool fromSecond, bool freeSelect);

    std::unique_ptr<Ui::TSubCopyForm> ui;
};

} // namespace velv
