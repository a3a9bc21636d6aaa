#pragma once
// The outside model-file program: finding it (with a window that shows the search and can
// stop it) and handing it a file.

#include <QDialog>
#include <memory>

namespace Ui {
class TSearchDirInfoForm;
}

namespace velv {

// Shown while installed programs are searched; "中止(&Z)" ends the search.
class TSearchDirInfoForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSearchDirInfoForm(QWidget* parent = nullptr);
    ~TSearchDirInfoForm() override;

    // Searches `root` for the program with the window up; empty when it was not found or
    // the search was stopped.
    QString Search(const QString& root);
    bool stopped() const { return mStopped; }

private:
    std::unique_ptr<Ui::TSearchDirInfoForm> ui;
    bool mStopped = false;
};

// Starts the model-file program with `path` (also put on the clipboard). The program's
// folder comes from the settings ("non": unknown); an unknown or missing one is searched
// for below ProgramFilesDir when the settings allow it. Answers whether it started;
// otherwise "SolidWorks Explorer が見つかりません。" was shown.
bool StartSolidWorksExplorer(const QString& path, QWidget* parent = nullptr);

} // namespace velv
