/*
 * Missing checks beforehand for the weston program and for either of Qt's Wayland platform
 * plugins. The constructor then starts weston headless on a private runtime folder and waits for
 * its socket file. The destructor terminates it, or kills it if it does not stop. log() drains
 * weston's merged output.
 */
#include "Weston.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

namespace velv::test {

namespace {

// Used twice, once as the limit for the process to start and again as a separate limit for its
// socket to appear.
constexpr int kStartMs = 15000;

} // namespace

std::string Weston::Missing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        return "weston is not installed (Debian package weston)";
    // Looks in Qt's own plugin folder, where either the generic or the EGL Wayland plugin is
    // enough.
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platforms/";
    if (!QFileInfo::exists(plugins + u"libqwayland-generic.so") &&
        !QFileInfo::exists(plugins + u"libqwayland-egl.so"))
        return "Qt's Wayland platform plugin is not installed (Debian package qt6-wayland)";
    return {};
}

Weston::Weston(const QStringList& extraArguments)
{
    // The compositor refuses a runtime folder others can read.
    QFile::setPermissions(mRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString name = QStringLiteral("velv-wayland");
    // The full path inside the private runtime folder, under the same name passed with --socket=.
    mSocket = mRuntime.filePath(name);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), mRuntime.path());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DISPLAY"));
    mProcess.setProcessEnvironment(env);
    mProcess.setProcessChannelMode(QProcess::MergedChannels);
    mProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // --use-pixman renders in software, --idle-time=0 turns off weston's idle timeout, and
    // 1280x900 gives the headless output a fixed size.
    mProcess.start(QStringLiteral("weston"),
                   QStringList{QStringLiteral("--backend=headless-backend.so"),
                               QStringLiteral("--socket=") + name, QStringLiteral("--idle-time=0"),
                               QStringLiteral("--use-pixman"), QStringLiteral("--width=1280"),
                               QStringLiteral("--height=900")} +
                       extraArguments);
    if (!mProcess.waitForStarted(kStartMs)) {
        mError = "weston did not start: " + mProcess.errorString().toStdString();
        return;
    }
    QDeadlineTimer deadline(kStartMs);
    // Polls every 20 ms until the socket file exists, the deadline passes or weston exits, so an
    // early exit is reported at once.
    while (!QFileInfo::exists(mSocket) && !deadline.hasExpired() &&
           mProcess.state() == QProcess::Running)
        QThread::msleep(20);
    // Both must hold, so a socket without a live weston does not count as running.
    mRunning = QFileInfo::exists(mSocket) && mProcess.state() == QProcess::Running;
    if (!mRunning) mError = "weston's socket did not appear: " + log().toStdString();
}

Weston::~Weston()
{
    if (mProcess.state() == QProcess::NotRunning) return;
    // terminate asks for an orderly exit; kill follows only after five seconds without one.
    mProcess.terminate();
    if (!mProcess.waitForFinished(5000)) {
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }
}

QByteArray Weston::log()
{
    // readAll drains the buffer, so each call returns only what arrived after the previous one.
    return mProcess.readAll();
}

} // namespace velv::test
