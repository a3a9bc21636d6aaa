// The signals that end a session reach the event loop instead of killing the process,
// and the handlers go back to what they were when the object goes.

#include "platform/QuitSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velv;

namespace {

// The signal numbers `quit` reported while the loop ran for up to `ms`, once one came.
QList<int> Received(QuitSignals& quit, int ms = 5000)
{
    QList<int> numbers;
    QObject::connect(&quit, &QuitSignals::quitRequested, &quit,
                     [&numbers](int n) { numbers.append(n); });
    QElapsedTimer clock;
    clock.start();
    while (numbers.isEmpty() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return numbers;
}

class QuitSignalsTest : public ::testing::TestWithParam<int>
{
};

TEST_P(QuitSignalsTest, ArrivesInTheEventLoop)
{
    QuitSignals quit;
    ASSERT_TRUE(quit.handles(GetParam()));
    ASSERT_EQ(::kill(::getpid(), GetParam()), 0);
    EXPECT_EQ(Received(quit), QList<int>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Session, QuitSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

volatile sig_atomic_t gOwnHandlerRan = 0;

// Started under nohup the hang-up stays ignored; a handler set before comes back.
TEST(QuitSignals, KeepsAnIgnoredSignalAndRestoresWhatWasThere)
{
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGTERM, [](int) { gOwnHandlerRan = 1; });
    {
        QuitSignals quit;
        EXPECT_FALSE(quit.handles(SIGHUP));
        EXPECT_TRUE(quit.handles(SIGTERM));
    }
    ::kill(::getpid(), SIGHUP); // ignored: the test goes on
    ::kill(::getpid(), SIGTERM);
    QElapsedTimer clock; // another thread of the process may take it
    clock.start();
    while (!gOwnHandlerRan && clock.elapsed() < 5000)
        ::usleep(1000);
    EXPECT_EQ(gOwnHandlerRan, 1);
    std::signal(SIGHUP, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

} // namespace
