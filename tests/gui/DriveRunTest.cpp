// The USB drive does the asking, through the whole window: the UDisks2 stand-in on a private
// system bus announces the drive of a backup's mirror, the notice goes to the notification
// stand-in, the mirror runs for real and the drive is unmounted and switched off; "ｷｬﾝｾﾙ"
// stops it. The property dialog's page "USBﾃﾞｨｽｸ": the settings disabled with the reason
// where there is no UDisks2, the drive list named and pruned, and the question about a folder
// on another drive offering a rotation drive.

#include "MainWindowFixture.h"
#include "common/StandInBus.h"
#include "dialogs/PropatyForm.h"
#include "engine/DriveArrivals.h"
#include "gui/Help.h"
#include "mainwindow/JobControl.h"
#include "platform/IniFile.h"
#include "platform/MountTable.h"
#include "settings/BackUpDrives.h"
#include "settings/FolderPlaces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// The two volume identifiers used throughout. A drive in the saved lists, a volume announced on
// the bus and the "UUID=" strings given to OnRotationDrive all carry one of these.
const QString kUuidA = u"1111-AAAA"_s;
const QString kUuidB = u"2222-BBBB"_s;

// Each test starts with one backup, "A", set to mirror only, with five source files and two
// private buses. A test that wants UDisks2 starts its own StandIn on the system bus, so a test
// that starts none sees no UDisks2 at all; the first page test relies on this.
class DriveRunTest : public WindowTestBase
{
protected:
    void SetUp() override
    {
        WindowTestBase::SetUp();
        // A bus that cannot be started skips the test rather than failing it, and the skip carries
        // the bus's own error text.
        if (!mSystem.running()) GTEST_SKIP() << mSystem.error();
        if (!mSession.running()) GTEST_SKIP() << mSession.error();
        mSystem.Export(); // before the window's first look at either bus
        mSession.Export();
        NewDataRec(0, u"A"_s);
        TDataRec rec = DataRecList.at(0);
        rec.TagetDir = MakeTempDir(u"A"_s);
        // The revision path is the target itself and revision copying is off, so only the mirror
        // writes anywhere outside the target.
        rec.RevisionPath = rec.TagetDir;
        rec.RevisionCopyF = false;
        rec.MirroringF = true;
        // The source files are written under sub/, and the mirror checks expect them copied, so
        // subfolder copying must be on.
        rec.SubFoldercopyF = true;
        rec.MirrorPath = MakeTempDir(u"usb/A"_s);
        DataRecList.replace(0, rec);
        // Each of the five files holds different bytes ("dwg 0" to "dwg 4"), so ExpectSameFile
        // catches a file that was copied under the wrong name.
        for (int k = 0; k < 5; ++k)
            WriteFile(rec.TagetDir + u"sub/f%1.dwg"_s.arg(k), QByteArray("dwg ") + char('0' + k));
        // This is the mount point of the file system that holds the mirror folder. The volume is
        // mounted or added at this path, so the drive the bus announces is the one that carries
        // the mirror.
        mMountPoint = MountPlaceOf(rec.MirrorPath).mountPoint;
    }

    // Writes backup "A"'s drive settings straight to their store before any window or dialog reads
    // them. ASSERT_TRUE here returns from this helper only, not from the calling test.
    static void SetDrives(DriveRun run, bool eject, QList<TRotationDrive> drives)
    {
        TBackUpDrives d;
        d.Run = run;
        d.EjectAfterRun = eject;
        d.Drives = std::move(drives);
        ASSERT_TRUE(WriteBackUpDrives(u"A"_s, d));
    }

    // UDisks is served on the system bus and notifications on the session bus, matching how each
    // test wires its StandIns.
    PrivateBus mSystem{PrivateBus::Kind::System};
    PrivateBus mSession{PrivateBus::Kind::Session};
    QString mMountPoint;
};

TEST_F(DriveRunTest, PluggedInTheMirrorRunsAndTheDriveIsMadeSafeToPull)
{
    // The drive is given the name ﾃﾞｨｽｸA, which both notices below quote, and it has no last
    // success yet.
    SetDrives(DriveRun::WhenDue, true, {{kUuidA, u"BACKUP_A"_s, u"ﾃﾞｨｽｸA"_s, {}}});
    StandIn udisks(mSystem, StandIn::UDisks);
    StandIn notices(mSession, StandIn::NotificationsKept);
    ASSERT_TRUE(udisks.running()) << udisks.error();
    ASSERT_TRUE(notices.running()) << notices.error();
    // The volume is known to UDisks but not yet mounted. Mounting it only after the window is open
    // makes the mount arrive as a plug-in.
    ASSERT_TRUE(udisks.AddVolume(u"sdb1"_s, kUuidA, u"BACKUP_A"_s));
    auto form = Open();
    // The wait is cut to 200 ms, yet the notice still says 10秒, so the notice's wording does not
    // follow this timer.
    form->DriveArrivals()->PlugInWaitTimer->setInterval(200);

    ASSERT_TRUE(udisks.MountVolume(u"sdb1"_s, mMountPoint));
    ASSERT_TRUE(notices.WaitForCall(u"Notify"_s));
    EXPECT_EQ(notices.Calls(u"Notify"_s).first().Field(u"summary"_s),
              u"USBﾃﾞｨｽｸ「ﾃﾞｨｽｸA」が接続されました。10秒後に「A」のﾊﾞｯｸｱｯﾌﾟを開始します。");
    // The test waits for one PowerOff call, for up to 15000 ms, before checking anything. That
    // gives the run time to wait out the timer, copy, unmount and switch the drive off.
    ASSERT_TRUE(udisks.WaitForCall(u"PowerOff"_s, 1, 15000));
    ASSERT_TRUE(WaitForJobEnd(*form));
    const TDataRec rec = DataRecList.at(0);
    for (int k = 0; k < 5; ++k)
        ExpectSameFile(rec.MirrorPath + u"sub/f%1.dwg"_s.arg(k),
                       rec.TagetDir + u"sub/f%1.dwg"_s.arg(k));
    // Exactly one Unmount is expected, before the drive is switched off.
    EXPECT_EQ(udisks.Calls(u"Unmount"_s).size(), 1);
    ASSERT_TRUE(notices.WaitForCall(u"Notify"_s, 2));
    EXPECT_EQ(notices.Calls(u"Notify"_s).last().Field(u"summary"_s), u"「ﾃﾞｨｽｸA」を取り外せます。");
    // After the run, the drive's LastSuccess in the saved settings holds a valid time. The tray
    // test below reads that same field to find overdue drives.
    EXPECT_TRUE(FindDrive(ReadBackUpDrives(u"A"_s), kUuidA)->LastSuccess.isValid());
}

TEST_F(DriveRunTest, CancelInTheNoticeStopsTheRun)
{
    // Here the mode is Always and the drive has no name, yet the run still waits for the timer and
    // sends a cancellable notice.
    SetDrives(DriveRun::Always, true, {{kUuidA, u"BACKUP_A"_s, {}, {}}});
    StandIn udisks(mSystem, StandIn::UDisks);
    StandIn notices(mSession, StandIn::NotificationsKept);
    ASSERT_TRUE(udisks.AddVolume(u"sdb1"_s, kUuidA, u"BACKUP_A"_s));
    auto form = Open();
    // The 1500 ms wait leaves room to press cancel before the run starts. The qWait(2500) below
    // outlasts that timer, so a run that had not been stopped would already have written f0.dwg.
    form->DriveArrivals()->PlugInWaitTimer->setInterval(1500);

    ASSERT_TRUE(udisks.MountVolume(u"sdb1"_s, mMountPoint));
    ASSERT_TRUE(notices.WaitForCall(u"Notify"_s));
    const StandInCall notice = notices.Calls(u"Notify"_s).first();
    EXPECT_EQ(notice.Field(u"actions"_s), u"cancel-drive-run|ｷｬﾝｾﾙ");
    // The id taken from the Notify call is sent back together with the action key, as a
    // notification server does when its button is pressed.
    ASSERT_TRUE(notices.EmitActionInvoked(notice.Field(u"id"_s).toUInt(), u"cancel-drive-run"_s));
    QTest::qWait(2500);
    EXPECT_FALSE(form->JobRunningF());
    EXPECT_FALSE(QFile::exists(DataRecList.at(0).MirrorPath + u"sub/f0.dwg"_s));
    // A cancelled run leaves the drive mounted, even though eject after the run is on.
    EXPECT_TRUE(udisks.Calls(u"Unmount"_s).isEmpty());
}

TEST_F(DriveRunTest, AScheduledRunAsksForTheAbsentDriveInsteadOfFailing)
{
    SetDrives(DriveRun::WhenDue, false, {{kUuidA, u"BACKUP_A"_s, u"ﾃﾞｨｽｸA"_s, {}}});
    StandIn udisks(mSystem, StandIn::UDisks);
    StandIn notices(mSession, StandIn::NotificationsKept);
    // The mirror's drive is known but absent when the scheduled job starts.
    ASSERT_TRUE(udisks.AddVolume(u"sdb1"_s, kUuidA, u"BACKUP_A"_s)); // not mounted
    auto form = Open();
    // A scheduled job is started directly, with no dialog. The absent drive must end it with no
    // error and no run result, leaving only the notice that asks for the drive.
    ASSERT_TRUE(form->Jobs()->StartJob(TbackUpState::stTask, true, false, 0));
    ASSERT_TRUE(WaitForJobEnd(*form));
    EXPECT_EQ(form->ErrorCount(), 0);
    EXPECT_TRUE(form->Jobs()->RunResults.isEmpty());
    EXPECT_FALSE(QFile::exists(DataRecList.at(0).MirrorPath + u"sub/f0.dwg"_s));
    ASSERT_TRUE(notices.WaitForCall(u"Notify"_s));
    EXPECT_EQ(notices.Calls(u"Notify"_s).first().Field(u"summary"_s),
              u"「A」のﾊﾞｯｸｱｯﾌﾟ先のUSBﾃﾞｨｽｸ「ﾃﾞｨｽｸA」を接続してください。"
              u"接続するとﾊﾞｯｸｱｯﾌﾟを開始します。");
}

TEST_F(DriveRunTest, TheTrayTellsWhichRotatingDriveWasNotUsedForLong)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Drive A last succeeded one day ago and drive B fourteen days and one minute ago. B shows as
    // 14日 and A is left out of both the tooltip and the notice.
    SetDrives(DriveRun::WhenDue, false,
              {{kUuidA, u"BACKUP"_s, u"ﾃﾞｨｽｸA"_s, now.addDays(-1)},
               {kUuidB, u"BACKUP"_s, u"ﾃﾞｨｽｸB"_s, now.addDays(-14).addSecs(-60)}});
    StandIn notices(mSession, StandIn::NotificationsKept);
    auto form = Open();
    const QString tip = form->findChild<QSystemTrayIcon*>(u"TrayIcon1"_s)->toolTip();
    EXPECT_TRUE(tip.split(u'\n').contains(u"ﾃﾞｨｽｸB: 14日 BackUpされていません"_s))
        << tip.toStdString();
    EXPECT_FALSE(tip.contains(u"ﾃﾞｨｽｸA"_s));
    ASSERT_TRUE(notices.WaitForCall(u"Notify"_s));
    // The notice puts the backup's name "A" in front of the tooltip's line.
    EXPECT_EQ(notices.Calls(u"Notify"_s).first().Field(u"summary"_s),
              u"A ﾃﾞｨｽｸB: 14日 BackUpされていません");
    // Once a day.
    form->CheckOverdue();
    QTest::qWait(300);
    EXPECT_EQ(notices.Calls(u"Notify"_s).size(), 1);
}

// ---- the property dialog's page -----------------------------------------------------------

class DrivePageTest : public DriveRunTest
{
protected:
    // Opens and shows the property dialog for record 0; the unique_ptr deletes it when the test's
    // scope ends.
    std::unique_ptr<TpropatyForm> OpenDialog()
    {
        auto d = std::make_unique<TpropatyForm>(0);
        d->show();
        return d;
    }
};

// No UDisks StandIn is started here, so the page must disable its settings and show the reason.
TEST_F(DrivePageTest, WithoutUDisksTheSettingsAreDisabledWithTheReason)
{
    auto d = OpenDialog();
    auto* tabs = Child<QTabWidget>(d.get(), u"pagecontrol1"_s);
    EXPECT_EQ(tabs->tabText(tabs->count() - 1), u"USBﾃﾞｨｽｸ");
    tabs->setCurrentIndex(tabs->count() - 1);
    EXPECT_EQ(d->helpContext(), HelpContext::PropertyUsbDrive);
    EXPECT_FALSE(Child<QCheckBox>(d.get(), u"DriveRunChk"_s)->isEnabled());
    EXPECT_EQ(Child<QCheckBox>(d.get(), u"DriveRunChk"_s)->text(), u"ﾄﾞﾗｲﾌﾞを接続したら実行");
    EXPECT_FALSE(Child<QCheckBox>(d.get(), u"EjectAfterChk"_s)->isEnabled());
    EXPECT_EQ(Child<QCheckBox>(d.get(), u"EjectAfterChk"_s)->text(),
              u"完了したら取り外せるようにする");
    auto* reason = Child<QLabel>(d.get(), u"DriveRunReasonLabel"_s);
    EXPECT_FALSE(reason->isHidden());
    EXPECT_EQ(reason->text(),
              u"ﾄﾞﾗｲﾌﾞの接続を知ることができないため使えません: UDisks2 が見つかりません");
}

// The volume is mounted at the mirror's mount point, so the mirror sits on a removable drive. OK
// with the box unchecked still saves WhenDue as the default.
TEST_F(DrivePageTest, ANewBackUpOnARemovableDriveRunsOnPlugInByDefault)
{
    StandIn udisks(mSystem, StandIn::UDisks);
    ASSERT_TRUE(udisks.AddVolume(u"sdb1"_s, kUuidA, u"BACKUP_A"_s, mMountPoint));
    {
        auto d = OpenDialog();
        EXPECT_FALSE(Child<QCheckBox>(d.get(), u"DriveRunChk"_s)->isChecked());
        // The inner scope destroys the first dialog and its responder before the second dialog
        // opens.
        ScopedResponder responder;
        Child<QAbstractButton>(d.get(), u"OKB"_s)->click();
    }
    EXPECT_EQ(ReadBackUpDrives(u"A"_s).Run, DriveRun::WhenDue);
    // Once chosen, the user's choice holds: off stays off.
    auto d = OpenDialog();
    auto* run = Child<QCheckBox>(d.get(), u"DriveRunChk"_s);
    EXPECT_TRUE(run->isChecked());
    // Unchecking and pressing OK saves Off, so a saved choice is no longer replaced by the
    // default.
    run->click();
    ScopedResponder responder;
    Child<QAbstractButton>(d.get(), u"OKB"_s)->click();
    EXPECT_EQ(ReadBackUpDrives(u"A"_s).Run, DriveRun::Off);
}

TEST_F(DrivePageTest, ListsTheDrivesToNameAndRemove)
{
    StandIn udisks(mSystem, StandIn::UDisks);
    ASSERT_TRUE(udisks.running()) << udisks.error();
    // A fixed last-success time makes the date column's text exact. Drive B has none and shows なし.
    const QDateTime when(QDate(2026, 12, 1), QTime(18, 5));
    SetDrives(DriveRun::Always, true,
              {{kUuidA, u"BACKUP"_s, {}, when}, {kUuidB, u"BACKUP"_s, u"ﾃﾞｨｽｸB"_s, {}}});
    auto d = OpenDialog();
    auto* run = Child<QCheckBox>(d.get(), u"DriveRunChk"_s);
    EXPECT_TRUE(run->isEnabled());
    EXPECT_TRUE(run->isChecked());
    EXPECT_EQ(Child<QComboBox>(d.get(), u"DriveRunModeBox"_s)->currentText(), u"接続するたびに");
    EXPECT_TRUE(Child<QCheckBox>(d.get(), u"EjectAfterChk"_s)->isChecked());
    EXPECT_TRUE(Child<QLabel>(d.get(), u"DriveRunReasonLabel"_s)->isHidden());

    auto* list = Child<QTreeWidget>(d.get(), u"DriveList"_s);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), u"名前");
    const QTreeWidgetItem* a = list->topLevelItem(0);
    // Drive A has no name, so column 0 falls back to its label. The columns are name, label, UUID
    // and last success.
    EXPECT_EQ((QStringList{a->text(0), a->text(1), a->text(2), a->text(3)}),
              (QStringList{u"BACKUP"_s, u"BACKUP"_s, kUuidA, u"2026年12月01日 18:05"_s}));
    EXPECT_EQ(list->topLevelItem(1)->text(0), u"ﾃﾞｨｽｸB");
    EXPECT_EQ(list->topLevelItem(1)->text(3), u"なし");

    // The edited cell becomes the saved name. B is removed, and mode index 0 is saved as WhenDue.
    list->topLevelItem(0)->setText(0, u"ﾃﾞｨｽｸA"_s);
    list->setCurrentItem(list->topLevelItem(1));
    Child<QPushButton>(d.get(), u"RemoveDriveB"_s)->click();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    Child<QComboBox>(d.get(), u"DriveRunModeBox"_s)->setCurrentIndex(0);
    ScopedResponder responder;
    Child<QAbstractButton>(d.get(), u"OKB"_s)->click();

    const TBackUpDrives saved = ReadBackUpDrives(u"A"_s);
    EXPECT_EQ(saved.Run, DriveRun::WhenDue);
    ASSERT_EQ(saved.Drives.size(), 1);
    EXPECT_EQ(saved.Drives[0].Name, u"ﾃﾞｨｽｸA");
    // Renaming the drive keeps its last-success time.
    EXPECT_EQ(saved.Drives[0].LastSuccess, when);
}

TEST_F(DrivePageTest, AFolderOnAnotherDriveMayBecomeARotationDrive)
{
    StandIn udisks(mSystem, StandIn::UDisks);
    ASSERT_TRUE(udisks.running()) << udisks.error();
    const QString mirror = DataRecList.at(0).MirrorPath;
    // Drive B holds the mirror's file system now; its last good run was on drive A.
    ASSERT_TRUE(udisks.AddVolume(u"sdc1"_s, kUuidB, u"BACKUP_B"_s, mMountPoint));
    ASSERT_TRUE(RememberFolderPlaces({mirror}));
    IniFile ini(FolderPlacesPath());
    ASSERT_TRUE(ini.load());
    ini.writeString(u"Folder1"_s, u"Source"_s, u"UUID="_s + kUuidA);
    ASSERT_TRUE(ini.save());
    ASSERT_EQ(CheckFolderPlace(mirror), PlaceCheck::Moved);

    auto d = OpenDialog();
    // Answer::All presses the extra button, whose text is checked below. The question defaults to
    // No, so simply confirming it adds nothing.
    ScopedResponder responder({Answer::All});
    Child<QAbstractButton>(d.get(), u"OKB"_s)->click();
    ASSERT_EQ(responder.requests().size(), 1);
    EXPECT_EQ(responder.requests().first().allText, u"この backup のﾛｰﾃｰｼｮﾝﾃﾞｨｽｸとして追加");
    EXPECT_TRUE(responder.requests().first().defaultNo);

    const TBackUpDrives drives = ReadBackUpDrives(u"A"_s);
    ASSERT_EQ(drives.Drives.size(), 2);
    EXPECT_EQ(drives.Drives[0].Uuid, kUuidA);
    EXPECT_EQ(drives.Drives[1].Uuid, kUuidB);
    EXPECT_EQ(drives.Drives[1].Label, u"BACKUP_B");
    // After drive B is added, the remembered place follows it, so the check reports Same. Both
    // UUIDs now count as the mirror's drives, while an unknown UUID does not.
    EXPECT_EQ(CheckFolderPlace(mirror), PlaceCheck::Same);
    // Either drive is the mirror's from now on.
    EXPECT_TRUE(OnRotationDrive(mirror, u"UUID="_s + kUuidA));
    EXPECT_TRUE(OnRotationDrive(mirror, u"UUID="_s + kUuidB));
    EXPECT_FALSE(OnRotationDrive(mirror, u"UUID=9999"_s));
}

} // namespace
