#pragma once
// Every saved copy of one file in its backup's mirror and revision folders, with the
// restore of the one the user picks, to its place or into a folder the user chooses.

#include "engine/Restore.h"
#include "settings/DataRec.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TFileVersionsForm;
}

namespace velv {

class TFileVersionsForm : public QDialog
{
    Q_OBJECT
public:
    // `file` lies in the target tree of `rec` or in one of its revision folders.
    TFileVersionsForm(const TDataRec& rec, const QString& file, QWidget* parent = nullptr);
    ~TFileVersionsForm() override;

    // The file written back, empty when nothing was restored.
    QString restored() const { return mRestored; }
    // What the restore did, for the job log; empty when none ran.
    const RestoreOutcome& outcome() const { return mOutcome; }

private:
    const TFileVersion* chosen() const;
    void ShowKeepState();
    void KeepBClick();
    void RestoreBClick();
    void RestoreElsewhereBClick();
    void finish(const RestoreOutcome& outcome);

    std::unique_ptr<Ui::TFileVersionsForm> ui;
    TDataRec mRec;
    QList<TFileVersion> mVersions;
    QString mRestored;
    RestoreOutcome mOutcome;
};

} // namespace velv
