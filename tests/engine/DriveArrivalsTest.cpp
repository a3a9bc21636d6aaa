// The USB drive does the asking: a remembered drive mounted (as the UDisks2 stand-in on a
// private system bus announces it) starts its backup after one notice (the notification
// stand-in on a private session bus), "ｷｬﾝｾﾙ" stops it, a run not due and an unknown drive do
// nothing, the drive is unmounted and switched off after a good run only, rotating drives
// keep their own last run, and an absent drive is asked for once a day.

#include "engine/DriveArrivals.h"

#include "JobRun.h"
#include "common/StandInBus.h"
#include "common/TestSupport.h"
#include "engine/DriveRuns.h"
#include "platform/MountTable.h"
#include "platform/StandardFolders.h"
#include "settings/BackUpDrives.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

const QString kUuidA = u"1111-AAAA"_s;
const QString kUuidB = u"2222-BBBB"_s;

// Pumps the event loop until `done` returns true or `ms` milliseconds pass. The default `done`
// never does, so the call then waits the whole span, which shows that nothing happened within it.
void ProcessEventsFor(
    int ms, const std::function<bool()>& done = [] { return false; })
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

class DriveArrivalsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!mSystem.running()) GTEST_SKIP() << mSystem.error();
        if (!mSession.running()) GTEST_SKIP() << mSession.error();
        mSystem.Export();
        mSession.Export();
        SettingsDir = MakeTempDir(u"settings"_s);
        mMirror = MakeTempDir(u"usb/backup"_s);
        SetRecords(
            {Named(MirrorRecord(MakeTempDir(u"work"_s), mMirror, true), u"A"_s),
             Named(MirrorRecord(MakeTempDir(u"other"_s), MakeTempDir(u"o2"_s), true), u"Other"_s)});
        // The stand-in's drives are mounted where the mirror really lies, so that the drive
        // that holds the mirror is the one announced.
        mMountPoint = MountPlaceOf(mMirror).mountPoint;
    }

    static TDataRec Named(TDataRec rec, const QString& name)
    {
        rec.BackUpName = name;
        return rec;
    }

    // Writes backup A's drive settings; each drive is given as id, label, optional name and last
    // success. A failing ASSERT_TRUE here ends only this helper, not the test.
    static void SetDrives(DriveRun run, bool eject, QList<TRotationDrive> drives)
    {
        TBackUpDrives d;
        d.Run = run;
        d.EjectAfterRun = eject;
        d.Drives = std::move(drives);
        ASSERT_TRUE(WriteBackUpDrives(u"A"_s, d));
    }

    // Starts the watcher with the drives `service` offers: A and B unmounted.
    void Start(StandIn& service)
    {
        ASSERT_TRUE(service.running()) << service.error();
        ASSERT_TRUE(service.AddVolume(u"sdb1"_s, kUuidA, u"BACKUP_A"_s));
        ASSERT_TRUE(service.AddVolume(u"sdc1"_s, kUuidB, u"BACKUP_B"_s));
        // The first host callback stands for starting a backup: it records the record index and
        // reports success, so mStarted shows whether and which run began.
        mArrivals = std::make_unique<TDriveArrivals>(
            TDriveArrivals::Host{[this](int index) {
                                     mStarted << index;
                                     return true;
                                 },
                                 [] { return false; }, [] { return DataRecList.all(); }},
            true);
        // The default 10000 ms wait between notice and start is cut to 100 ms so that runs begin
        // well inside the tests' 3000 ms waits.
        EXPECT_EQ(mArrivals->PlugInWaitTimer->interval(), 10000);
        mArrivals->PlugInWaitTimer->setInterval(100);
    }

    QList<StandInCall> Notices(const StandIn& service) const { return service.Calls(u"Notify"_s); }

    PrivateBus mSystem{PrivateBus::Kind::System};
    PrivateBus mSession{PrivateBus::Kind::Session};
    QString mMirror;
    QString mMountPoint;
    std::unique_ptr<TDriveArrivals> mArrivals;
    QList<int> mStarted;
};

TEST_F(DriveArrivalsTest, ARememberedDriveStartsItsBackUpAfterTheNotice)
{
    // No last success is remembered, so under WhenDue the run is due.
    SetDrives(DriveRun::WhenDue, false, {{kUuidA, u"BACKUP_A"_s, {}, {}}});
    StandIn service(mSystem, StandIn::UDisks);
    StandIn notices(mSession, StandIn::NotificationsKept);
    Start(service);

    ASSERT_TRUE(service.MountVolume(u"sdb1"_s, mMountPoint));
    ASSERT_TRUE(notices.WaitForCall(u"Notify"_s));
    const StandInCall notice = Notices(notices).first();
    EXPECT_EQ(notice.Field(u"summary"_s),
              u"USBﾃﾞｨｽｸ「BACKUP_A」が接続されました。10秒後に「A」のﾊﾞｯｸｱｯﾌﾟを開始します。");
    EXPECT_EQ(notice.Field(u"actions"_s), u"cancel-drive-run|ｷｬﾝｾﾙ");
    // The notice comes first and the start only when PlugInWaitTimer fires, so at the moment of
    // the notice nothing has begun.
    EXPECT_TRUE(mStarted.isEmpty()); // not before the wait
    ProcessEventsFor(3000, [&] { return !mStarted.isEmpty(); });
    EXPECT_EQ(mStarted, QList<int>{0});
    EXPECT_EQ(Notices(notices).size(), 1);
}

TEST_F(DriveArrivalsTest, CancelStopsTheRun)
{
    // The drive's own name, not its label, is what the notice shows.
    SetDrives(DriveRun::Always, false, {{kUuidA, u"BACKUP_A"_s, u"ﾃﾞｨｽｸA"_s, {}}});
    StandIn service(mSystem, StandIn::UDisks);
    StandIn notices(mSession, StandIn::NotificationsKept);
    Start(service);
    // 1500 ms leaves time to invoke the action before the start is due; the 2500 ms wait below
    // outlasts it, so an empty mStarted shows that the cancel held.
    mArrivals->PlugInWaitTimer->setInterval(1500);

    ASSERT_TRUE(service.MountVolume(u"sdb1"_s, mMountPoint));
    ASSERT_TRUE(notices.WaitForCall(u"Notify"_s));
    EXPECT_TRUE(Notices(notices).first().Field(u"summary"_s).startsWith(u"USBﾃﾞｨｽｸ「ﾃﾞｨｽｸA」"));
    const uint id = Notices(notices).first().Field(u"id"_s).toUInt();
    ASSERT_TRUE(notices.EmitActionInvoked(id, u"cancel-drive-run"_s));
    ProcessEventsFor(2500);
    EXPECT_TRUE(mStarted.isEmpty());
}

TEST_F(DriveArrivalsTest, ARunNotDueDoesNotStartUnlessAlwaysAsked)
{
    // Drive A's last success is set 60 seconds back; under WhenDue that recent good run leaves
    // nothing due.
    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-60);
    StandIn service(mSystem, StandIn::UDisks);
    StandIn notices(mSession, StandIn::NotificationsKept);
    SetDrives(DriveRun::WhenDue, false, {{kUuidA, u"BACKUP_A"_s, {}, earlier}});
    Start(service);
    // Today's good run on this very drive: not due.
    ASSERT_TRUE(service.MountVolume(u"sdb1"_s, mMountPoint));
    ProcessEventsFor(600);
    EXPECT_TRUE(Notices(notices).isEmpty());
    EXPECT_TRUE(mStarted.isEmpty());

    // "Every time": the same drive plugged in again runs.
    SetDrives(DriveRun::Always, false, {{kUuidA, u"BACKUP_A"_s, {}, earlier}});
    // Mounting at an empty path unmounts; mounting again gives a fresh arrival, judged under the
    // Always setting just written.
    ASSERT_TRUE(service.MountVolume(u"sdb1"_s, {}));
    ASSERT_TRUE(service.MountVolume(u"sdb1"_s, mMountPoint));
    ProcessEventsFor(3000, [&] { return !mStarted.isEmpty(); });
    EXPECT_EQ(mStarted, QList<int>{0});
}

TEST_F(DriveArrivalsTest, AnUnknownDriveOrABackUpSetOffDoesNothing)
{
    StandIn service(mSystem, StandIn::UDisks);
    StandIn notices(mSession, StandIn::NotificationsKept);
    SetDrives(DriveRun::Off, false, {{kUuidA, u"BACKUP_A"_s, {}, {}}});
    Start(service);
    ASSERT_TRUE(service.MountVolume(u"sdb1"_s, mMountPoint)); // known, but off
    // Waiting until the monitor sees A mounted makes sure the Off arrival was handled before the
    // Always setting is written, so that setting cannot be read for A's arrival.
    ProcessEventsFor(3000,
                     [&] { return mArrivals->Monitor()->VolumeWithUuid(kUuidA)->isMounted(); });
    ASSERT_TRUE(service.AddVolume(u"sdz1"_s, u"9999-ZZZZ"_s, u"STRANGER"_s, u"/media/x"_s));
    SetDrives(DriveRun::Always, false, {{kUuidA, u"BACKUP_A"_s, {}, {}}});
    // B now sits where A's mirror lies and the setting is Always, but only A's id is remembered,
    // so B's arrival is ignored.
    ASSERT_TRUE(service.MountVolume(u"sdc1"_s, mMountPoint)); // B is not A's
    ProcessEventsFor(800);
    EXPECT_TRUE(Notices(notices).isEmpty());
    EXPECT_TRUE(mStarted.isEmpty());
}

TEST_F(DriveArrivalsTest, UnmountedAndSwitchedOffAfterSuccessOnly)
{
    struct Case
    {
        RunOutcome outcome;
        int services;
        int unmounts, powerOffs;
        QString summary;
        QString urgency;
    };
    const Case cases[] = {
        {RunOutcome::Succeeded, StandIn::UDisks, 1, 1, u"「BACKUP_A」を取り外せます。"_s, u"1"_s},
        {RunOutcome::Errors, StandIn::UDisks, 0, 0,
         u"「A」のﾊﾞｯｸｱｯﾌﾟでｴﾗｰがありました。「BACKUP_A」は接続したままにしました。"_s, u"2"_s},
        {RunOutcome::Failed, StandIn::UDisks, 0, 0,
         u"「A」のﾊﾞｯｸｱｯﾌﾟでｴﾗｰがありました。「BACKUP_A」は接続したままにしました。"_s, u"2"_s},
        {RunOutcome::Succeeded, StandIn::UDisksBusy, 1, 0,
         u"「BACKUP_A」は他のﾌﾟﾛｸﾞﾗﾑが使用中のため、接続したままにしました。"_s, u"1"_s},
    };
    for (const Case& c : cases) {
        SetDrives(DriveRun::Always, true, {{kUuidA, u"BACKUP_A"_s, {}, {}}});
        StandIn service(mSystem, c.services);
        StandIn notices(mSession, StandIn::NotificationsKept);
        mStarted.clear();
        Start(service);
        ASSERT_TRUE(service.MountVolume(u"sdb1"_s, mMountPoint));
        ProcessEventsFor(3000, [&] { return !mStarted.isEmpty(); });
        ASSERT_EQ(mStarted, QList<int>{0});
        mArrivals->JobEnded({{0, u"A"_s, c.outcome, 0, {}}});
        // Two notices are awaited: the arrival notice, then the one saying how the drive was left.
        ASSERT_TRUE(notices.WaitForCall(u"Notify"_s, 2)) << int(c.outcome);
        EXPECT_EQ(Notices(notices).last().Field(u"summary"_s), c.summary);
        EXPECT_EQ(Notices(notices).last().Field(u"urgency"_s), c.urgency);
        // In busy mode Unmount is still called once, but PowerOff never follows.
        EXPECT_EQ(service.Calls(u"Unmount"_s).size(), c.unmounts) << int(c.outcome);
        EXPECT_EQ(service.Calls(u"PowerOff"_s).size(), c.powerOffs) << int(c.outcome);
        mArrivals.reset();
    }
}

TEST_F(DriveArrivalsTest, TwoRotatingDrivesEachKeepTheirOwnLastRun)
{
    SetDrives(DriveRun::Always, false,
              {{kUuidA, u"BACKUP_A"_s, u"ﾃﾞｨｽｸA"_s, {}}, {kUuidB, u"BACKUP_B"_s, u"ﾃﾞｨｽｸB"_s, {}}});
    StandIn service(mSystem, StandIn::UDisks);
    StandIn notices(mSession, StandIn::NotificationsKept);
    Start(service);

    ASSERT_TRUE(service.MountVolume(u"sdb1"_s, mMountPoint));
    ProcessEventsFor(3000, [&] { return mStarted.size() == 1; });
    ASSERT_EQ(mStarted.size(), 1);
    mArrivals->JobEnded({{0, u"A"_s, RunOutcome::Succeeded, 0, {}}});
    // After a good run with A mounted, the time goes into A's own entry in backup A's drive
    // settings, while B's stays unset.
    const QDateTime onA = FindDrive(ReadBackUpDrives(u"A"_s), kUuidA)->LastSuccess;
    ASSERT_TRUE(onA.isValid());
    EXPECT_FALSE(FindDrive(ReadBackUpDrives(u"A"_s), kUuidB)->LastSuccess.isValid());

    // A goes home, B comes.
    QThread::msleep(20);
    // The 20 ms sleep before this keeps B's coming success time strictly later than A's, as the
    // EXPECT_GT below needs; A leaves and B takes its place.
    ASSERT_TRUE(service.MountVolume(u"sdb1"_s, {}));
    ASSERT_TRUE(service.MountVolume(u"sdc1"_s, mMountPoint));
    ProcessEventsFor(3000, [&] { return mStarted.size() == 2; });
    ASSERT_EQ(mStarted.size(), 2);
    EXPECT_TRUE(Notices(notices).last().Field(u"summary"_s).startsWith(u"USBﾃﾞｨｽｸ「ﾃﾞｨｽｸB」"));
    // Record 0 ends again; the success is credited to the drive now mounted, B, and A's earlier
    // time is left exactly as it was.
    mArrivals->JobEnded({{0, u"A"_s, RunOutcome::Succeeded, 0, {}}});
    const TBackUpDrives after = ReadBackUpDrives(u"A"_s);
    EXPECT_EQ(FindDrive(after, kUuidA)->LastSuccess, onA);
    EXPECT_GT(FindDrive(after, kUuidB)->LastSuccess, onA);
    EXPECT_EQ(FindDrive(after, kUuidB)->Name, u"ﾃﾞｨｽｸB");

    // B overdue by 14 days, in the words of the tray.
    TBackUpDrives aged = after;
    // Only B is aged, by 14 days; A's success is moments old, so exactly one drive comes back as
    // overdue.
    for (TRotationDrive& d : aged.Drives)
        if (d.Uuid == kUuidB) d.LastSuccess = QDateTime::currentDateTime().addDays(-14);
    const QList<TDriveOverdue> overdue =
        OverdueDrives(u"A"_s, aged, DriveOverdueDays(aged, {}), QDateTime::currentDateTime());
    ASSERT_EQ(overdue.size(), 1);
    EXPECT_EQ(DriveOverdueLine(overdue[0]), u"ﾃﾞｨｽｸB: 14日 BackUpされていません");
}

TEST_F(DriveArrivalsTest, ANewDriveOfAGoodRunIsNoted)
{
    StandIn service(mSystem, StandIn::UDisks);
    Start(service);
    ASSERT_TRUE(service.MountVolume(u"sdc1"_s, mMountPoint));
    // Waits until the monitor knows a volume at the mirror's mount point, since the drive credited
    // for A's run is the one where A's mirror lies.
    ProcessEventsFor(
        3000, [&] { return mArrivals->Monitor()->VolumeMountedAt(mMountPoint).has_value(); });
    // A run by hand (no plug-in run waits): its drive becomes one of the backup's.
    mArrivals->JobEnded(
        {{0, u"A"_s, RunOutcome::Succeeded, 0, {}}, {1, u"Other"_s, RunOutcome::Failed, 1, {}}});
    // A had no drives before; its good run adds B with its label, while Other, whose run failed,
    // gets none.
    const TBackUpDrives a = ReadBackUpDrives(u"A"_s);
    ASSERT_EQ(a.Drives.size(), 1);
    EXPECT_EQ(a.Drives[0].Uuid, kUuidB);
    EXPECT_EQ(a.Drives[0].Label, u"BACKUP_B");
    EXPECT_TRUE(ReadBackUpDrives(u"Other"_s).Drives.isEmpty());
}

TEST_F(DriveArrivalsTest, AnAbsentDriveIsAskedForOnceADayInsteadOfAFailure)
{
    SetDrives(DriveRun::WhenDue, false,
              {{kUuidA, u"BACKUP_A"_s, u"ﾃﾞｨｽｸA"_s, {}}, {kUuidB, u"BACKUP_B"_s, {}, {}}});
    StandIn service(mSystem, StandIn::UDisks);
    StandIn notices(mSession, StandIn::NotificationsKept);
    Start(service);

    // Right after Start neither A nor B is mounted, so record 0 is returned as waiting for its
    // drive, and one notice asks for either drive, by name where one is given and by label
    // otherwise.
    EXPECT_EQ(mArrivals->WaitingForDrive(TbackUpState::stTask), QSet<int>{0});
    ASSERT_TRUE(notices.WaitForCall(u"Notify"_s));
    EXPECT_EQ(Notices(notices).first().Field(u"summary"_s),
              u"「A」のﾊﾞｯｸｱｯﾌﾟ先のUSBﾃﾞｨｽｸ「ﾃﾞｨｽｸA」または「BACKUP_B」を接続してください。"
              u"接続するとﾊﾞｯｸｱｯﾌﾟを開始します。");
    // The close-time run of the same day: still left out, not asked again.
    EXPECT_EQ(mArrivals->WaitingForDrive(TbackUpState::stClose), QSet<int>{0});
    ProcessEventsFor(300);
    EXPECT_EQ(Notices(notices).size(), 1);

    // Plugged in: it runs as ever.
    ASSERT_TRUE(service.MountVolume(u"sdc1"_s, mMountPoint));
    // Both the mount and the start are awaited, so the next query runs only after the arrival was
    // handled.
    ProcessEventsFor(3000, [&] {
        return mArrivals->Monitor()->VolumeWithUuid(kUuidB)->isMounted() && !mStarted.isEmpty();
    });
    EXPECT_TRUE(mArrivals->WaitingForDrive(TbackUpState::stTask).isEmpty());
}

} // namespace
