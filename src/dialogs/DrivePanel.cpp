/*
 * Builds the drive page's widgets in code, loads the backup's drive record into them and writes it
 * back. Load reads the stored drives, adds UUIDs remembered from earlier runs, and notes which
 * UUIDs it loaded and whether the backup is new. ShowDrives fills the list from mDrives, ReadNames
 * copies edited names back into mDrives, and Save merges mDrives with a freshly read record so
 * that entries noted in the meantime survive. A TUDisksMonitor owned by the panel tells whether
 * plug-ins can be watched and which volume is mounted where; UpdateEnabled ties the controls to it
 * and to the check box. Load must run before Save, which relies on mLoadedUuids and mNewBackUp set
 * there.
 */
#include "dialogs/DrivePanel.h"

#include "engine/DriveRuns.h"
#include "platform/MountTable.h"
#include "platform/UDisks.h"
#include "settings/DataRec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace velv {

namespace {

// Column indexes of DriveList, in the order of the header labels set in the constructor.
enum Column { NameColumn, LabelColumn, UuidColumn, LastColumn };

QString LastText(const QDateTime& t)
{
    // An invalid time, meaning no good run on that drive, shows the fixed text instead of a date.
    return t.isValid() ? LastBackUpText(t) : QStringLiteral("なし");
}

// Sets the object name and returns the same widget, so creating and naming fit in one expression.
template <class W> W* Named(W* widget, const char16_t* name)
{
    widget->setObjectName(QString::fromUtf16(name));
    return widget;
}

} // namespace

TDrivePanel::TDrivePanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DrivePage"));
    auto* layout = new QVBoxLayout(this);
    auto* runRow = new QHBoxLayout;
    DriveRunChk =
        Named(new QCheckBox(QStringLiteral("ﾄﾞﾗｲﾌﾞを接続したら実行"), this), u"DriveRunChk");
    DriveRunModeBox = Named(new QComboBox(this), u"DriveRunModeBox");
    DriveRunModeBox->addItems(
        {QStringLiteral("ﾊﾞｯｸｱｯﾌﾟが必要なときだけ"), QStringLiteral("接続するたびに")});
    runRow->addWidget(DriveRunChk);
    runRow->addWidget(DriveRunModeBox);
    runRow->addStretch();
    layout->addLayout(runRow);
    EjectAfterChk = Named(new QCheckBox(QStringLiteral("完了したら取り外せるようにする"), this),
                          u"EjectAfterChk");
    layout->addWidget(EjectAfterChk);
    DriveRunReasonLabel = Named(new QLabel(this), u"DriveRunReasonLabel");
    DriveRunReasonLabel->setTextFormat(Qt::PlainText);
    DriveRunReasonLabel->setWordWrap(true);
    layout->addWidget(DriveRunReasonLabel);
    layout->addWidget(
        new QLabel(QStringLiteral("このﾊﾞｯｸｱｯﾌﾟのﾃﾞｨｽｸ (名前はﾀﾞﾌﾞﾙｸﾘｯｸで変更):"), this));
    DriveList = Named(new QTreeWidget(this), u"DriveList");
    DriveList->setHeaderLabels({QStringLiteral("名前"), QStringLiteral("ﾗﾍﾞﾙ"),
                                QStringLiteral("UUID"), QStringLiteral("最終BackUp")});
    DriveList->setRootIsDecorated(false);
    DriveList->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed);
    layout->addWidget(DriveList);
    RemoveDriveB = Named(new QPushButton(QStringLiteral("削除(&D)"), this), u"RemoveDriveB");
    RemoveDriveB->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RemoveDriveB);
    layout->addLayout(buttons);

    // Parented to the panel, so Qt deletes the monitor with it.
    mMonitor = new TUDisksMonitor(this);
    // Only a toggle that reaches this slot marks mTouched; Load blocks the signal while it sets
    // the box, so a loaded value never counts as the user's choice.
    connect(DriveRunChk, &QCheckBox::toggled, this, [this] {
        mTouched = true;
        UpdateEnabled();
    });
    connect(RemoveDriveB, &QPushButton::clicked, this, &TDrivePanel::RemoveDrive);
    connect(DriveList, &QTreeWidget::itemSelectionChanged, this, &TDrivePanel::UpdateEnabled);
}

void TDrivePanel::Load(const TDataRec& rec)
{
    mDrives = ReadBackUpDrives(rec.BackUpName);
    // A drive the mount table named by its UUID at a good run is one of the backup's too.
    for (const QString& uuid : RememberedDriveUuids(rec))
        if (!FindDrive(mDrives, uuid)) mDrives.Drives.append({uuid, {}, {}, {}});
    // New means the drive file knows nothing of this backup and it has never run; Save uses this
    // once to switch plug-in runs on by default.
    mNewBackUp = !mDrives.Known && rec.LastBackUp.isEmpty();
    mLoadedUuids.clear();
    for (const TRotationDrive& d : std::as_const(mDrives.Drives))
        mLoadedUuids << d.Uuid;
    {
        const QSignalBlocker block(DriveRunChk);
        DriveRunChk->setChecked(mDrives.Run != DriveRun::Off);
    }
    mTouched = false;
    // Index 1 stands for Always and index 0 for WhenDue; Off is shown only by the check box, so
    // the combo keeps index 0 then.
    DriveRunModeBox->setCurrentIndex(mDrives.Run == DriveRun::Always ? 1 : 0);
    EjectAfterChk->setChecked(mDrives.EjectAfterRun);
    // An empty reason means drive plug-ins can be watched.
    const QString reason = mMonitor->Unavailable();
    DriveRunReasonLabel->setText(
        reason.isEmpty()
            ? QString()
            : QStringLiteral("ﾄﾞﾗｲﾌﾞの接続を知ることができないため使えません: ") + reason);
    DriveRunReasonLabel->setVisible(!reason.isEmpty());
    ShowDrives();
    UpdateEnabled();
}

void TDrivePanel::ShowDrives()
{
    DriveList->clear();
    for (const TRotationDrive& d : std::as_const(mDrives.Drives)) {
        auto* item = new QTreeWidgetItem(DriveList,
                                         {d.ShownName(), d.Label, d.Uuid, LastText(d.LastSuccess)});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // The UUID kept under UserRole identifies the row's drive after its name text has been
        // edited; ReadNames and RemoveDrive match rows to mDrives by it.
        item->setData(NameColumn, Qt::UserRole, d.Uuid);
    }
    for (const int column : {NameColumn, LabelColumn, UuidColumn})
        DriveList->resizeColumnToContents(column);
}

void TDrivePanel::UpdateEnabled()
{
    const bool available = mMonitor->Unavailable().isEmpty();
    DriveRunChk->setEnabled(available);
    DriveRunModeBox->setEnabled(available && DriveRunChk->isChecked());
    EjectAfterChk->setEnabled(available && DriveRunChk->isChecked());
    // Removing needs a current row; nothing else gates it.
    RemoveDriveB->setEnabled(DriveList->currentItem() != nullptr);
}

void TDrivePanel::RemoveDrive()
{
    // Edited names go into mDrives first, because ShowDrives rebuilds the list from mDrives and
    // would lose them.
    ReadNames();
    QTreeWidgetItem* item = DriveList->currentItem();
    if (!item) return;
    const QString uuid = item->data(NameColumn, Qt::UserRole).toString();
    mDrives.Drives.removeIf([&](const TRotationDrive& d) { return d.Uuid == uuid; });
    ShowDrives();
    UpdateEnabled();
}

// A name typed the same as the label (or cleared) is no name of its own.
void TDrivePanel::ReadNames()
{
    for (int k = 0; k < DriveList->topLevelItemCount(); ++k) {
        const QTreeWidgetItem* item = DriveList->topLevelItem(k);
        const QString uuid = item->data(NameColumn, Qt::UserRole).toString();
        const QString typed = item->text(NameColumn).trimmed();
        for (TRotationDrive& d : mDrives.Drives)
            if (d.Uuid == uuid) d.Name = typed == d.Label || typed == d.Uuid ? QString() : typed;
    }
}

void TDrivePanel::Save(const QString& oldName, const TDataRec& rec)
{
    ReadNames();
    // The rename comes first so the read below finds the record under the new name.
    RenameBackUpDrives(oldName, rec.BackUpName);
    // The drives may have been noted meanwhile by a run: only this page's fields are ours.
    TBackUpDrives drives = ReadBackUpDrives(rec.BackUpName);
    // Mirrors Load: unchecked is Off, otherwise combo index 1 is Always and index 0 is WhenDue.
    drives.Run = !DriveRunChk->isChecked()              ? DriveRun::Off
                 : DriveRunModeBox->currentIndex() == 1 ? DriveRun::Always
                                                        : DriveRun::WhenDue;
    drives.EjectAfterRun = EjectAfterChk->isChecked();
    // The default applies only to a new backup whose check box the user left alone while drives
    // can be watched: one destination on a removable drive is enough to set WhenDue.
    if (mNewBackUp && !mTouched && mMonitor->Unavailable().isEmpty()) {
        const QStringList folders = DestinationsOf(rec);
        if (std::any_of(folders.begin(), folders.end(),
                        [this](const QString& f) { return OnRemovableDrive(f); }))
            drives.Run = DriveRun::WhenDue;
    }
    // The page decides which drives stay and in what order; for each one the freshly read entry
    // wins, so labels and last runs noted meanwhile are kept, and only the name comes from the
    // page. A drive missing from the file, such as a remembered UUID added in Load, is taken as
    // the page holds it.
    QList<TRotationDrive> kept;
    for (const TRotationDrive& d : std::as_const(mDrives.Drives)) {
        const TRotationDrive* stored = FindDrive(drives, d.Uuid);
        TRotationDrive drive = stored ? *stored : d;
        drive.Name = d.Name;
        kept << drive;
    }
    // Drives noted since the page was loaded stay; drives removed on the page go.
    for (const TRotationDrive& d : std::as_const(drives.Drives))
        if (!mLoadedUuids.contains(d.Uuid)) kept << d;
    drives.Drives = kept;
    WriteBackUpDrives(rec.BackUpName, drives);
    // The page now matches the file, so a second Save treats only drives noted after this one as
    // new, and the new-backup default cannot apply twice.
    mDrives = drives;
    mLoadedUuids.clear();
    for (const TRotationDrive& d : std::as_const(mDrives.Drives))
        mLoadedUuids << d.Uuid;
    mNewBackUp = false;
}

std::pair<QString, QString> TDrivePanel::DriveOf(const QString& folder) const
{
    const MountPlace place = MountPlaceOf(folder);
    if (place.isEmpty()) return {};
    // With a UDisks volume mounted there, both UUID and label come from it; otherwise the UUID
    // comes from the mount source and the label stays empty.
    if (const auto volume = mMonitor->VolumeMountedAt(place.mountPoint))
        return {volume->uuid, volume->label};
    return {UuidOfSource(place.source), {}};
}

bool TDrivePanel::OnRemovableDrive(const QString& folder) const
{
    const MountPlace place = MountPlaceOf(folder);
    if (place.isEmpty()) return false;
    if (const auto volume = mMonitor->VolumeMountedAt(place.mountPoint)) return volume->removable;
    // Without a UDisks volume, a mount point under /media/ or /run/media/ is taken as removable.
    return place.mountPoint.startsWith(u"/media/") || place.mountPoint.startsWith(u"/run/media/");
}

} // namespace velv
