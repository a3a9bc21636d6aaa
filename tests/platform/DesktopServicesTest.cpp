// Notifications and the sleep lock against the stand-in services on private buses. Qt keeps
// a process's first connection to each bus, so every case sets its buses up before anything
// else and runs in a process of its own (ctest).

#include "common/StandInBus.h"
#include "common/TestSupport.h"
#include "platform/DesktopNotifications.h"
#include "platform/SleepInhibitor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

// A bus of `kind` exported to this process; skips the test where dbus-daemon is missing.
#define START_BUS(name, kind)                                                                      \
    PrivateBus name(PrivateBus::Kind::kind);                                                       \
    if (!name.running()) GTEST_SKIP() << name.error();                                             \
    name.Export()

bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return done();
}

TEST(DesktopNotifier, NoticesReachTheServerWithTheirHints)
{
    START_BUS(session, Session);
    StandIn server(session, StandIn::Notifications);
    ASSERT_TRUE(server.running()) << server.error();

    TDesktopNotifier notifier;
    const TDesktopNotice failed{u"Velvane: 図面 のバックアップに失敗"_s,
                                u"ｺﾋﾟｰ先がありません。\n2行目"_s, true, u"log"_s, u"ログを見る"_s};
    // A server that reads no markup shows the body as it is: nothing to escape.
    const TDesktopNotice plain{u"まとめ"_s, u"本文 <b>a & b</b>"_s, false, {}, {}};
    EXPECT_EQ(notifier.Notify(failed), 1u);
    EXPECT_EQ(notifier.Notify(plain), 2u);

    const QList<StandInCall> calls = server.Calls(u"Notify"_s);
    ASSERT_EQ(calls.size(), 2);
    const QMap<QString, QString> common{{u"app"_s, u"Velvane"_s},
                                        {u"replaces"_s, u"0"_s},
                                        {u"icon"_s, u"velvane"_s},
                                        {u"desktop-entry"_s, u"jp.brindle.Velvane"_s},
                                        {u"timeout"_s, u"-1"_s}};
    for (const StandInCall& call : calls)
        for (auto it = common.begin(); it != common.end(); ++it)
            EXPECT_EQ(call.Field(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(calls[0].Field(u"summary"_s), failed.Summary);
    EXPECT_EQ(calls[0].Field(u"body"_s), failed.Body);
    EXPECT_EQ(calls[0].Field(u"urgency"_s), u"2"_s); // a byte, critical
    EXPECT_EQ(calls[0].Field(u"actions"_s), u"log|ログを見る"_s);
    EXPECT_EQ(calls[1].Field(u"urgency"_s), u"1"_s);
    EXPECT_EQ(calls[1].Field(u"actions"_s), u""_s);
    EXPECT_EQ(calls[1].Field(u"body"_s), plain.Body);
}

// A first error line names a file, and a file may be named "<a href=…>CLICK</a>": a server
// that reads markup in the body got it as it was, a link in the notice. Its capabilities
// are asked once; the body then goes escaped, every time.
TEST(DesktopNotifier, BodyIsEscapedWhereTheServerReadsMarkup)
{
    START_BUS(session, Session);
    StandIn server(session, StandIn::NotificationsWithMarkup);
    ASSERT_TRUE(server.running()) << server.error();

    TDesktopNotifier notifier;
    const QString name = u"Error:/nas/<a href=\"https://example.com/\">CLICK</a> & <b>.dwg"_s;
    EXPECT_EQ(notifier.Notify({u"失敗 <i>"_s, name, true, u"log"_s, u"ログを見る"_s}), 1u);
    EXPECT_EQ(notifier.Notify({u"s"_s, u"a<b"_s, false, {}, {}}), 2u);
    const QList<StandInCall> calls = server.Calls(u"Notify"_s);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].Field(u"body"_s),
              u"Error:/nas/&lt;a href=\"https://example.com/\"&gt;CLICK&lt;/a&gt; &amp; "
              u"&lt;b&gt;.dwg"_s);
    EXPECT_EQ(calls[0].Field(u"summary"_s), u"失敗 <i>"_s) << "a summary is never markup";
    EXPECT_EQ(calls[1].Field(u"body"_s), u"a&lt;b"_s);
    EXPECT_EQ(server.Calls(u"GetCapabilities"_s).size(), 1);
}

TEST(DesktopNotifier, ActionOfItsOwnNoticeOnly)
{
    START_BUS(session, Session);
    StandIn server(session, StandIn::Notifications);
    ASSERT_TRUE(server.running()) << server.error();

    TDesktopNotifier notifier;
    QList<QPair<uint, QString>> invoked;
    QObject::connect(&notifier, &TDesktopNotifier::actionInvoked, &notifier,
                     [&](uint id, const QString& key) {
                         invoked.append({id, key});
                     });
    const uint id = notifier.Notify({u"s"_s, u"b"_s, true, u"log"_s, u"ログを見る"_s});
    ASSERT_NE(id, 0u);

    // Another program's notice first: not ours to act on.
    ASSERT_TRUE(server.EmitActionInvoked(id + 100, u"log"_s));
    ASSERT_TRUE(server.EmitActionInvoked(id, u"log"_s));
    ASSERT_TRUE(WaitFor([&] { return !invoked.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(invoked, (QList<QPair<uint, QString>>{{id, u"log"_s}}));
}

// Nobody to show the notice: the caller gets 0 at once and goes on.
void ExpectQuietZero()
{
    QElapsedTimer clock;
    clock.start();
    TDesktopNotifier notifier;
    EXPECT_EQ(notifier.Notify({u"s"_s, u"b"_s, true, u"log"_s, u"ログを見る"_s}), 0u);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(DesktopNotifier, BusWithoutServerAnswersZero)
{
    START_BUS(session, Session);
    ExpectQuietZero();
}

TEST(DesktopNotifier, NoBusAnswersZero)
{
    PrivateBus::ExportNowhere(PrivateBus::Kind::Session);
    ExpectQuietZero();
}

TEST(SleepInhibitor, HoldsTheBlockLockUntilReleasedOrDestroyed)
{
    START_BUS(system, System);
    StandIn logind(system, StandIn::Login);
    ASSERT_TRUE(logind.running()) << logind.error();

    {
        TSleepInhibitor lock;
        EXPECT_TRUE(lock.Held());
        const QList<StandInCall> calls = logind.Calls(u"Inhibit"_s);
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].Field(u"what"_s), u"sleep"_s);
        EXPECT_EQ(calls[0].Field(u"who"_s), u"Velvane"_s);
        EXPECT_EQ(calls[0].Field(u"why"_s), u"バックアップ中"_s);
        EXPECT_EQ(calls[0].Field(u"mode"_s), u"block"_s);
        QThread::msleep(100);
        EXPECT_TRUE(logind.Calls(u"Released"_s).isEmpty()) << "released while held";

        lock.Release();
        EXPECT_FALSE(lock.Held());
        ASSERT_TRUE(logind.WaitForCall(u"Released"_s));
        EXPECT_EQ(logind.Calls(u"Released"_s)[0].Field(u"lock"_s), u"1"_s);
    }
    {
        TSleepInhibitor lock;
        ASSERT_TRUE(lock.Held());
    }
    ASSERT_TRUE(logind.WaitForCall(u"Released"_s, 2));
    EXPECT_EQ(logind.Calls(u"Released"_s)[1].Field(u"lock"_s), u"2"_s);
}

// logind refusing, then gone from the bus: no lock, no long wait, and one line on standard
// error for the process, not one per job.
TEST(SleepInhibitor, RefusedOrMissingLogindGivesNoLockQuickly)
{
    START_BUS(system, System);
    const QString errors = MakeTempDir(u"stderr"_s) + u"stderr.txt"_s;
    std::fflush(stderr);
    const int savedStderr = ::dup(STDERR_FILENO);
    const int errorFile = ::open(QFile::encodeName(errors).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(errorFile, 0);
    ::dup2(errorFile, STDERR_FILENO);
    ::close(errorFile);
    for (const bool present : {true, false}) {
        std::unique_ptr<StandIn> logind;
        if (present) {
            logind = std::make_unique<StandIn>(system, StandIn::Login, true);
            ASSERT_TRUE(logind->running()) << logind->error();
        }
        QElapsedTimer clock;
        clock.start();
        TSleepInhibitor lock;
        EXPECT_FALSE(lock.Held()) << present;
        EXPECT_LT(clock.elapsed(), 3000) << present;
        if (present) {
            EXPECT_EQ(logind->Calls(u"Inhibit"_s).size(), 1);
        }
    }
    std::fflush(stderr);
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    const QStringList lines =
        QString::fromLocal8Bit(ReadFile(errors)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"ｽﾘｰﾌﾟを抑止できません"_s)) << lines[0].toStdString();
}

} // namespace
