#pragma once
// Every saved copy of one file in its backup's revision folders, newest first, with the
// restore of the one the user picks.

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

private:
    void RestoreBClick();

    std::unique_ptr<Ui::TFileVersionsForm> ui;
    TDataRec mRec;
    QList<TFileVersion> mVersions;
    QString mRestored;
};

} // namespace velv
