// The desktop portal's global shortcuts against the stand-in portal on a private session bus.
// Qt keeps a process's first connection to each bus: every case exports its bus first and
// runs in a process of its own (ctest).

#include "platform/PortalShortcuts.h"

#include "common/StandInBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// What the client reported, in order: "bound id trigger", "refused id", "activated id".
struct Reports
{
    explicit Reports(TPortalShortcuts& shortcuts)
    {
        QObject::connect(&shortcuts, &TPortalShortcuts::bound, &shortcuts,
                         [this](const QString& id, const QString& trigger) {
                             lines << u"bound "_s + id + u' ' + trigger;
                         });
        QObject::connect(
            &shortcuts, &TPortalShortcuts::refused, &shortcuts,
            [this](const QString& id, const QString&) { lines << u"refused "_s + id; });
        QObject::connect(&shortcuts, &TPortalShortcuts::activated, &shortcuts,
                         [this](const QString& id) { lines << u"activated "_s + id; });
    }
    // Processes events until `count` reports arrived; false after `ms`.
    bool WaitFor(qsizetype count, int ms = 5000)
    {
        QDeadlineTimer deadline(ms);
        while (lines.size() < count && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        return lines.size() >= count;
    }
    QStringList lines;
};

#define START_SESSION_BUS(name)                                                                    \
    PrivateBus name(PrivateBus::Kind::Session);                                                    \
    if (!name.running()) GTEST_SKIP() << name.error();                                             \
    name.Export()

TEST(PortalShortcuts, TriggerText)
{
    const struct
    {
        QKeyCombination key;
        const char16_t* trigger;
    } cases[] = {
        {Qt::CTRL | Qt::ALT | Qt::Key_A, u"CTRL+ALT+a"},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_F5, u"CTRL+SHIFT+F5"},
        {Qt::ALT | Qt::SHIFT | Qt::Key_PageUp, u"ALT+SHIFT+Page_Up"},
        {Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_7, u"CTRL+ALT+LOGO+7"},
        {Qt::CTRL | Qt::ALT | Qt::Key_Ampersand, u""}, // no key name the portal knows
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPortalShortcuts::TriggerOf(c.key), QString::fromUtf16(c.trigger));
}

// A session per shortcut, the key offered as the preferred trigger, and presses in any of
// our sessions reported; a press in a session that is not ours is not.
TEST(PortalShortcuts, BindsInASessionAndReportsPresses)
{
    START_SESSION_BUS(session);
    StandIn portal(session, StandIn::Portal);
    ASSERT_TRUE(portal.running()) << portal.error();
    ASSERT_TRUE(TPortalShortcuts::Available());

    TPortalShortcuts shortcuts;
    Reports reports(shortcuts);
    shortcuts.Bind(u"show-window"_s, u"Velvaneを開く"_s, u"CTRL+ALT+a"_s);
    ASSERT_TRUE(reports.WaitFor(1));
    EXPECT_EQ(reports.lines, QStringList{u"bound show-window CTRL+ALT+a"_s});

    const QList<StandInCall> created = portal.Calls(u"CreateSession"_s);
    const QList<StandInCall> binds = portal.Calls(u"BindShortcuts"_s);
    ASSERT_EQ(created.size(), 1);
    ASSERT_EQ(binds.size(), 1);
    const QString first = created[0].Field(u"session"_s);
    EXPECT_EQ(binds[0].Field(u"session"_s), first);
    EXPECT_EQ(binds[0].Field(u"id"_s), u"show-window");
    EXPECT_EQ(binds[0].Field(u"description"_s), u"Velvaneを開く");
    EXPECT_EQ(binds[0].Field(u"preferred_trigger"_s), u"CTRL+ALT+a");

    // A second key keeps the first working.
    shortcuts.Bind(u"show-window"_s, u"Velvaneを開く"_s, u"CTRL+SHIFT+F5"_s);
    ASSERT_TRUE(reports.WaitFor(2));
    const QString second = portal.Calls(u"CreateSession"_s).value(1).Field(u"session"_s);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);

    ASSERT_TRUE(portal.EmitShortcutActivated(first + u"x", u"show-window"_s)); // not ours
    ASSERT_TRUE(portal.EmitShortcutActivated(first, u"show-window"_s));
    ASSERT_TRUE(portal.EmitShortcutActivated(second, u"show-window"_s));
    ASSERT_TRUE(reports.WaitFor(4)) << reports.lines.join(u';').toStdString();
    EXPECT_FALSE(reports.WaitFor(5, 300));
    EXPECT_EQ(reports.lines.mid(2),
              (QStringList{u"activated show-window"_s, u"activated show-window"_s}));
}

TEST(PortalShortcuts, ARefusedBindIsReported)
{
    START_SESSION_BUS(session);
    StandIn portal(session, StandIn::PortalRefusingBind);
    ASSERT_TRUE(portal.running()) << portal.error();

    TPortalShortcuts shortcuts;
    Reports reports(shortcuts);
    shortcuts.Bind(u"show-window"_s, u"Velvaneを開く"_s, u"CTRL+ALT+a"_s);
    ASSERT_TRUE(reports.WaitFor(1));
    EXPECT_EQ(reports.lines, QStringList{u"refused show-window"_s});
}

TEST(PortalShortcuts, NotAvailableWithoutThePortal)
{
    START_SESSION_BUS(session);
    StandIn other(session, StandIn::Notifications);
    ASSERT_TRUE(other.running()) << other.error();
    EXPECT_FALSE(TPortalShortcuts::Available());
}

TEST(PortalShortcuts, NoBusAtAllRefusesWithoutWaiting)
{
    PrivateBus::ExportNowhere(PrivateBus::Kind::Session);
    EXPECT_FALSE(TPortalShortcuts::Available());
    TPortalShortcuts shortcuts;
    Reports reports(shortcuts);
    shortcuts.Bind(u"show-window"_s, u"Velvaneを開く"_s, u"CTRL+ALT+a"_s);
    EXPECT_EQ(reports.lines, QStringList{u"refused show-window"_s});
}

} // namespace
