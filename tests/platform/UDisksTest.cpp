// The drives as UDisks2 tells them, heard from the session: checked against the UDisks2
// stand-in on a private system bus — its objects, InterfacesAdded, MountPoints changes, and
// the Unmount and PowerOff it records or refuses.

#include "platform/UDisks.h"

#include "common/StandInBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// Polls `done` while running the Qt event loop in 10 ms slices with 5 ms sleeps between them, so
// bus signals and reply callbacks are delivered on this thread. It returns false once `ms` passes
// without `done` holding, so a missing signal fails an assertion instead of hanging the test.
bool ProcessEventsUntil(const std::function<bool()>& done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

class UDisksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own private system bus. Where it cannot start, the test is skipped
        // with the bus's error. Export runs here, before any test body builds a TUDisksMonitor,
        // because the monitor connects as soon as it is constructed.
        if (!mSystem.running()) GTEST_SKIP() << mSystem.error();
        mSystem.Export();
    }

    // The result of ejecting the volume with `uuid`.
    std::optional<EjectResult> Eject(TUDisksMonitor& monitor, const QString& uuid)
    {
        // An unknown uuid returns the empty optional without calling Eject. A callback that never
        // comes within the wait also returns it empty.
        std::optional<EjectResult> result;
        const auto volume = monitor.VolumeWithUuid(uuid);
        if (!volume) return result;
        // The callback writes into the local `result` by reference, so this method must not return
        // before the wait below has seen it or timed out. Using the monitor as the context object
        // ties the callback to the monitor's lifetime.
        monitor.Eject(*volume, &monitor, [&](EjectResult r, const QString&) { result = r; });
        ProcessEventsUntil([&] { return result.has_value(); });
        return result;
    }

    // gtest builds a new fixture for each test, so each test has its own bus.
    PrivateBus mSystem{PrivateBus::Kind::System};
};

TEST_F(UDisksTest, KnowsTheMountedFileSystemsAndHearsANewMount)
{
    StandIn udisks(mSystem, StandIn::UDisks);
    ASSERT_TRUE(udisks.running()) << udisks.error();
    ASSERT_TRUE(udisks.AddVolume(u"sdb1"_s, u"1111-AAAA"_s, u"BACKUP_A"_s, u"/media/ann/A"_s));
    // sdb1 gets a mount point and sdc1 gets none, so the monitor starts with one mounted and one
    // unmounted volume.
    ASSERT_TRUE(udisks.AddVolume(u"sdc1"_s, u"2222-BBBB"_s, u"BACKUP_B"_s));

    TUDisksMonitor monitor;
    // An empty Unavailable text means the monitor reached the service.
    EXPECT_EQ(monitor.Unavailable(), u"");
    const auto a = monitor.VolumeMountedAt(u"/media/ann/A"_s);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->uuid, u"1111-AAAA");
    EXPECT_EQ(a->label, u"BACKUP_A");
    EXPECT_TRUE(a->removable);
    // The drive object path is what PowerOff later targets. The volume's own Unmount goes to the
    // block device object.
    EXPECT_EQ(a->drive, u"/org/freedesktop/UDisks2/drives/sdb1");
    ASSERT_TRUE(monitor.VolumeWithUuid(u"2222-BBBB"_s));
    EXPECT_FALSE(monitor.VolumeWithUuid(u"2222-BBBB"_s)->isMounted());

    QList<TUDisksVolume> heard;
    // The monitor is the context object, so the lambda runs on this thread while
    // ProcessEventsUntil pumps events.
    QObject::connect(&monitor, &TUDisksMonitor::mounted, &monitor,
                     [&](const TUDisksVolume& v) { heard << v; });
    // The desktop mounts B (PropertiesChanged), and a third drive arrives mounted
    // (InterfacesAdded).
    ASSERT_TRUE(udisks.MountVolume(u"sdc1"_s, u"/media/ann/B"_s));
    ASSERT_TRUE(udisks.AddVolume(u"sdd1"_s, u"3333-CCCC"_s, u"C"_s, u"/media/ann/C"_s));
    // The two changes arrive as different signals, PropertiesChanged and InterfacesAdded. The
    // checks below expect `mounted` in the order the changes were made.
    ASSERT_TRUE(ProcessEventsUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[0].uuid, u"2222-BBBB");
    EXPECT_EQ(heard[0].mountPoints, QStringList{u"/media/ann/B"_s});
    EXPECT_EQ(heard[1].uuid, u"3333-CCCC");

    // An unmount, a pull and a drive without a mount say nothing of a mount.
    ASSERT_TRUE(udisks.MountVolume(u"sdc1"_s, {}));
    ASSERT_TRUE(udisks.RemoveVolume(u"sdd1"_s));
    ASSERT_TRUE(udisks.AddVolume(u"sde1"_s, u"4444-DDDD"_s, u"D"_s));
    // This only waits until the removed volume has gone. The count still being 2 afterwards shows
    // that none of the unmount, the removal and the mountless addition emitted `mounted`.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !monitor.VolumeWithUuid(u"3333-CCCC"_s); }));
    EXPECT_EQ(heard.size(), 2);
    EXPECT_FALSE(monitor.VolumeWithUuid(u"2222-BBBB"_s)->isMounted());
    // Mounted again: heard again.
    ASSERT_TRUE(udisks.MountVolume(u"sdc1"_s, u"/media/ann/B"_s));
    // Remounting a uuid that was reported before emits again, so the monitor does not hold back
    // volumes it has already announced.
    ASSERT_TRUE(ProcessEventsUntil([&] { return heard.size() == 3; }));
}

TEST_F(UDisksTest, EjectUnmountsThenPowersTheDriveOff)
{
    StandIn udisks(mSystem, StandIn::UDisks);
    ASSERT_TRUE(udisks.running()) << udisks.error();
    ASSERT_TRUE(udisks.AddVolume(u"sdb1"_s, u"1111-AAAA"_s, u"A"_s, u"/media/ann/A"_s));
    TUDisksMonitor monitor;

    EXPECT_EQ(Eject(monitor, u"1111-AAAA"_s), EjectResult::Ejected);
    // Unmount is recorded once, against the block device object.
    const QList<StandInCall> unmounts = udisks.Calls(u"Unmount"_s);
    ASSERT_EQ(unmounts.size(), 1);
    EXPECT_EQ(unmounts[0].Field(u"object"_s), u"/org/freedesktop/UDisks2/block_devices/sdb1");
    const QList<StandInCall> offs = udisks.Calls(u"PowerOff"_s);
    ASSERT_EQ(offs.size(), 1);
    EXPECT_EQ(offs[0].Field(u"object"_s), u"/org/freedesktop/UDisks2/drives/sdb1");
    // Calls() with no method name gives every recorded call in order. PowerOff being last shows
    // the drive is switched off only after the unmount.
    EXPECT_EQ(udisks.Calls().last().Method, u"PowerOff");
    // The monitor learns of the unmount through a later signal, not through the eject callback, so
    // the check is polled.
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return !monitor.VolumeWithUuid(u"1111-AAAA"_s)->isMounted(); }));
}

TEST_F(UDisksTest, ABusyOrRefusedDriveStaysAndIsNotSwitchedOff)
{
    // UDisksBusy must map to Busy and UDisksRefused to Failed.
    for (const auto& [service, expected] :
         {std::pair{StandIn::UDisksBusy, EjectResult::Busy},
          std::pair{StandIn::UDisksRefused, EjectResult::Failed}}) {
        // Each pass builds its own service and monitor on the shared bus and destroys them before
        // the next pass.
        StandIn udisks(mSystem, service);
        ASSERT_TRUE(udisks.running()) << udisks.error();
        ASSERT_TRUE(udisks.AddVolume(u"sdb1"_s, u"1111-AAAA"_s, u"A"_s, u"/media/ann/A"_s));
        TUDisksMonitor monitor;
        EXPECT_EQ(Eject(monitor, u"1111-AAAA"_s), expected);
        // Unmount is tried exactly once, PowerOff never follows a refused unmount, and the volume
        // stays mounted.
        EXPECT_EQ(udisks.Calls(u"Unmount"_s).size(), 1);
        EXPECT_TRUE(udisks.Calls(u"PowerOff"_s).isEmpty());
        EXPECT_TRUE(monitor.VolumeWithUuid(u"1111-AAAA"_s)->isMounted());
    }
}

TEST_F(UDisksTest, NoServiceIsSaid)
{
    // The bus runs here but nothing claims the UDisks2 name, so the monitor reports that text and
    // lists no volumes.
    TUDisksMonitor monitor;
    EXPECT_EQ(monitor.Unavailable(), u"UDisks2 が見つかりません");
    EXPECT_TRUE(monitor.Volumes().isEmpty());
}

TEST(UDisks, NoSystemBusIsSaid)
{
    // A plain TEST, so no bus is started. ExportNowhere sends system bus connections nowhere, and
    // the failed connection gives a different text from a missing service.
    PrivateBus::ExportNowhere(PrivateBus::Kind::System);
    TUDisksMonitor monitor;
    EXPECT_EQ(monitor.Unavailable(), u"ｼｽﾃﾑﾊﾞｽに接続できません");
}

} // namespace
