#pragma once
// The property dialog's page "USBﾃﾞｨｽｸ": whether plugging in the backup's drive runs it and
// whether the drive is made safe to pull afterwards, and the drives the backup's destinations
// have been on (name, label, UUID, last good run on each), which the user may name and
// remove. Where UDisks2 cannot be reached the two settings are shown disabled, with the reason.

#include "settings/BackUpDrives.h"
#include "settings/DataRec.h"

#include <QWidget>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace velv {

class TUDisksMonitor;

class TDrivePanel : public QWidget
{
    Q_OBJECT
public:
    explicit TDrivePanel(QWidget* parent = nullptr);

    void Load(const TDataRec& rec);
    // Writes the page for `rec` (renamed from `oldName`). A new backup whose destination lies
    // on a removable drive runs on plug-in unless the user chose otherwise.
    void Save(const QString& oldName, const TDataRec& rec);

    // The drive that holds `folder` now: its UUID and label; an empty UUID when unknown.
    std::pair<QString, QString> DriveOf(const QString& folder) const;
    // Whether `folder` lies on a drive that can be pulled.
    bool OnRemovableDrive(const QString& folder) const;

private:
    void ShowDrives();
    void ReadNames();
    void RemoveDrive();
    void UpdateEnabled();

    QCheckBox* DriveRunChk = nullptr;
    QComboBox* DriveRunModeBox = nullptr;
    QCheckBox* EjectAfterChk = nullptr;
    QLabel* DriveRunReasonLabel = nullptr;
    QTreeWidget* DriveList = nullptr;
    QPushButton* RemoveDriveB = nullptr;
    TUDisksMonitor* mMonitor = nullptr;
    TBackUpDrives mDrives;
    QStringList mLoadedUuids; // the drives the file held when the page was loaded
    bool mNewBackUp = false;
    bool mTouched = false; // the user changed "ﾄﾞﾗｲﾌﾞを接続したら実行" on this page
};

} // namespace velv
