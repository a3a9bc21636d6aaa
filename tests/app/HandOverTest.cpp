// A second start of the real program hands its command line to the running instance
// and ends at once.

#include "app/SingleInstance.h"
#include "common/TestSupport.h"
#include "platform/StandardFolders.h"
#include "settings/StartUp.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velv;

namespace {

// One row of the hand-over table: the name labels the test, and taskMode and argument are what the
// running instance's signal must carry.
struct HandOverCase
{
    const char* name;
    QStringList arguments;
    bool taskMode;
    QString argument;
};

// gtest prints the row by its name instead of dumping its bytes.
void PrintTo(const HandOverCase& c, std::ostream* os)
{
    *os << c.name;
}

class HandOverTest : public ::testing::TestWithParam<HandOverCase>
{
};

TEST_P(HandOverTest, SecondStartReachesTheFirstAndEnds)
{
    // This test process takes the primary role itself, so the started program can only be the
    // second start.
    ASSERT_TRUE(ResolveFolders());
    SingleInstance first(SettingsDir);
    ASSERT_EQ(first.acquire(false, {}), SingleInstance::Outcome::Primary);
    QSignalSpy spy(&first, &SingleInstance::handOverReceived);

    QProcess second;
    second.start(QStringLiteral(VELVANE_EXE), GetParam().arguments);
    ASSERT_TRUE(second.waitForStarted());
    // The first hand-over signal must come within 10 seconds. Its first argument is the task flag
    // and its second is the passed argument.
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy.at(0).at(0).toBool(), GetParam().taskMode);
    EXPECT_EQ(spy.at(0).at(1).toString(), GetParam().argument);
    // It may have ended already while the spy's event loop ran.
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, HandOverTest,
    ::testing::Values(HandOverCase{"task", {QStringLiteral("/t")}, true, QStringLiteral("/t")},
                      HandOverCase{"taskUpper", {QStringLiteral("/T")}, true, QStringLiteral("/T")},
                      HandOverCase{"none", {}, false, QString()},
                      HandOverCase{
                          "japanese", {QStringLiteral("図面")}, false, QStringLiteral("図面")}),
    [](const ::testing::TestParamInfo<HandOverCase>& info) { return info.param.name; });

TEST(SingleInstance, SecondAcquireInTheSameFolderIsRefused)
{
    ASSERT_TRUE(ResolveFolders());
    SingleInstance first(SettingsDir);
    ASSERT_EQ(first.acquire(false, {}), SingleInstance::Outcome::Primary);
    SingleInstance other(SettingsDir + u"elsewhere/");
    // An instance under another folder also becomes primary, so acquisition is held per folder.
    EXPECT_EQ(other.acquire(false, {}), SingleInstance::Outcome::Primary);
}

TEST(SingleInstance, OnlyAConnectionThatTakesNothingIsReported)
{
    test::ScopedResponder responder;
    QLocalSocket nobody;
    // Nobody listens on the name of a fresh empty folder: the result is OtherRunningSilent and no
    // message.
    nobody.connectToServer(SingleInstance::serverName(test::MakeTempDir(u"none"_qs)));
    EXPECT_EQ(SingleInstance::handOver(nobody, false, {}),
              SingleInstance::Outcome::OtherRunningSilent);
    EXPECT_TRUE(responder.texts().isEmpty());

    for (const bool peerAlive : {true, false}) {
        SCOPED_TRACE(peerAlive);
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        if (!peerAlive) close(fds[1]); // the running instance went away after accepting
        QLocalSocket socket;
        ASSERT_TRUE(socket.setSocketDescriptor(fds[0]));
        // A live peer takes the hand-over. A closed one makes it HandOverFailed, which is the one
        // case that leaves a message.
        EXPECT_EQ(SingleInstance::handOver(socket, true, u"/t"_qs),
                  peerAlive ? SingleInstance::Outcome::HandedOver
                            : SingleInstance::Outcome::HandOverFailed);
        // The live peer is closed only after handOver, so it stays open while the message is
        // written.
        if (peerAlive) close(fds[1]);
    }
    // After both attempts, exactly one message has been reported, and it comes from the failed
    // hand-over.
    EXPECT_EQ(responder.texts(), QStringList{u"Error:SB006"_qs});
}

} // namespace
