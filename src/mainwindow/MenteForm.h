#pragma once
// The maintenance dialog: the user asks for old revision folders to be deleted below one
// folder or for every backup, keeping those of the last given number of days. It only
// collects the request; the owner runs it as a maintenance job.

#include "settings/DataRec.h"
#include "settings/MenteSettings.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TMenteForm;
}

namespace velv {

enum class TMenteType { OldFolderDel, None };

class TMenteForm : public QDialog
{
    Q_OBJECT
public:
    // Reads the dialog's two settings ("Error:MT001" when the file cannot be read) and
    // proposes the revision folder of backup `recindex`, or every backup's with `AlldelF`.
    TMenteForm(int recindex, bool AlldelF, QWidget* parent = nullptr);
    ~TMenteForm() override;

    int recindex = 0;
    bool AlldelF = false;
    // Results: "削除開始" sets MenteType to OldFolderDel and closes with Accepted.
    QString tagetdir;
    int BackUpDelTime = 0;
    TMenteType MenteType = TMenteType::None;

    // The job's parameter for the request.
    TDeleteFolderParam DeleteFolderParam() const;

signals:
    void helpRequested(int context);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void GodeleteBClick();
    void ThinPreviewBClick();
    void OKBClick();
    void FolderBClick();
    void allDelChanged();
    bool confirmDeletion();
    void saveSettings();

    std::unique_ptr<Ui::TMenteForm> ui;
    TMenteSettings mSettings;
};

} // namespace velv
