// Every test process gets its own HOME and XDG folders in a fresh temporary folder, so
// no test reads or writes the real user's settings, documents or trash.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef VELV_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <cstdlib>

int main(int argc, char** argv)
{
    QTemporaryDir root;
    if (!root.isValid()) return 2;
    const QByteArray base = root.path().toUtf8();
    // Qt insists on a private runtime folder (for the single-instance lock).
    const QString runtime = root.path() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("VELV_TEST_ROOT", base.constData(), 1);
    const auto below = [&](const char* variable, const char* sub) {
        setenv(variable, QByteArray(base + sub).constData(), 1);
    };
    below("HOME", "/home");
    below("XDG_CONFIG_HOME", "/home/.config");
    below("XDG_DATA_HOME", "/home/.local/share");
    below("XDG_CACHE_HOME", "/home/.cache");
    below("XDG_RUNTIME_DIR", "/run");
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No test reaches the real desktop or logind: a test that wants a bus starts its own
    // (common/StandInBus.h).
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velv-no-bus", 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velv-no-bus", 1);

    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
