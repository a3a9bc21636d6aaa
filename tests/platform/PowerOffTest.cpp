// The machine is switched off through logind's manager, asked first whether it may be:
// checked against the logind stand-in on a private system bus, never the real one.

#include "platform/PowerOff.h"

#include "common/StandInBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace velv;
using namespace velv::test;
using namespace Qt::StringLiterals;

namespace {

void ProcessEventsFor(
    int ms, const std::function<bool()>& done = [] { return false; })
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// The failure text RequestPowerOff hands back, once it has.
std::optional<QString> Request()
{
    QObject context;
    std::optional<QString> failure;
    RequestPowerOff(&context, [&failure](const QString& why) { failure = why; });
    ProcessEventsFor(5000, [&failure] { return failure.has_value(); });
    return failure;
}

TEST(PowerOff, AsksLogindWhetherItMayAndThenInteractively)
{
    PrivateBus system(PrivateBus::Kind::System);
    if (!system.running()) GTEST_SKIP() << system.error();
    system.Export();

    // No logind on the bus: a reason, no wait.
    EXPECT_FALSE(PowerOffRefusal().isEmpty());
    EXPECT_FALSE(Request().value_or(u""_s).isEmpty());

    struct Case
    {
        const char* canPowerOff;
        bool allowed;
    };
    for (const Case& c :
         {Case{"yes", true}, Case{"challenge", true}, Case{"no", false}, Case{"na", false}}) {
        StandIn logind(system, StandIn::Login, {.canPowerOff = QString::fromLatin1(c.canPowerOff)});
        ASSERT_TRUE(logind.running()) << logind.error();
        const QString refusal = PowerOffRefusal();
        EXPECT_EQ(refusal.isEmpty(), c.allowed) << c.canPowerOff << ' ' << refusal.toStdString();
        EXPECT_EQ(logind.Calls(u"CanPowerOff"_s).size(), 1);
        EXPECT_TRUE(logind.Calls(u"PowerOff"_s).isEmpty()) << "asking switched it off";
    }

    for (const bool refuse : {false, true}) {
        StandIn logind(system, StandIn::Login, {.refusePowerOff = refuse});
        ASSERT_TRUE(logind.running()) << logind.error();
        const std::optional<QString> failure = Request();
        ASSERT_TRUE(failure.has_value()) << refuse;
        EXPECT_EQ(failure->isEmpty(), !refuse) << failure->toStdString();
        const QList<StandInCall> calls = logind.Calls(u"PowerOff"_s);
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].Field(u"interactive"_s), u"true");
    }
}

// The answer goes to an object that still exists, or nowhere.
TEST(PowerOff, AnswerForAContextThatIsGoneIsDropped)
{
    PrivateBus system(PrivateBus::Kind::System);
    if (!system.running()) GTEST_SKIP() << system.error();
    system.Export();
    StandIn logind(system, StandIn::Login);
    ASSERT_TRUE(logind.running()) << logind.error();
    bool answered = false;
    {
        QObject context;
        RequestPowerOff(&context, [&answered](const QString&) { answered = true; });
    }
    ASSERT_TRUE(logind.WaitForCall(u"PowerOff"_s));
    ProcessEventsFor(100);
    EXPECT_FALSE(answered);
}

} // namespace
