#pragma once
// A Wayland compositor of the test's own: weston on its headless backend, with a private
// runtime folder and socket, stopped with the object. Killed with the test process too, so
// a test that crashes or times out leaves no compositor behind.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <string>

namespace velv::test {

class Weston
{
public:
    // `extraArguments` go after the headless options (e.g. "--debug" for the screenshooter).
    explicit Weston(const QStringList& extraArguments = {});
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // Why a Wayland test cannot run here (weston or Qt's Wayland plugin missing); empty
    // when it can.
    static std::string Missing();

    // False when weston did not start or its socket did not appear; error() says why.
    bool running() const { return mRunning; }
    std::string error() const { return mError; }
    // The socket as an absolute path: valid as WAYLAND_DISPLAY whatever XDG_RUNTIME_DIR a
    // client has.
    QString socket() const { return mSocket; }
    QString runtimeDir() const { return mRuntime.path(); }
    // What weston printed so far.
    QByteArray log();

private:
    QTemporaryDir mRuntime;
    QString mSocket;
    QProcess mProcess;
    bool mRunning = false;
    std::string mError;
};

} // namespace velv::test
