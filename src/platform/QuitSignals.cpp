/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal by writing each signal's number as one byte
 * into a socket pair. A QSocketNotifier on the read end wakes the event loop, which drains the
 * bytes and emits quitRequested once per byte. The constructor records each signal's previous
 * action. The destructor puts back the actions it replaced before closing both ends.
 */
#include "platform/QuitSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace velv {

namespace {

// The write end of the pair, for the handler: a signal handler may touch nothing else.
volatile sig_atomic_t gWriteFd = -1;

void OnQuitSignal(int signalNumber)
{
    // write may change errno, and the code that was interrupted may still be reading it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Non-blocking: a flood of signals that fills the pair costs bytes, never a hang.
    [[maybe_unused]] const ssize_t written = ::write(gWriteFd, &byte, 1);
    errno = savedErrno;
}

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    int fds[2];
    // On failure no handler is installed, mReadFd stays -1, and handles() is false for every
    // signal.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return;
    mReadFd = fds[0];
    gWriteFd = fds[1];
    mNotifier = new QSocketNotifier(mReadFd, QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &QuitSignals::readSignals);

    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Calls interrupted by the signal restart instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) {
        Previous& p = mPrevious[i];
        p.number = kSignals[i];
        ::sigaction(p.number, nullptr, &p.action);
        // A signal that was ignored is left ignored. It counts as taken only if installing the
        // handler succeeded.
        p.taken = p.action.sa_handler != SIG_IGN && ::sigaction(p.number, &action, nullptr) == 0;
    }
}

QuitSignals::~QuitSignals()
{
    // Old actions come back before the pair closes, so no handler writes to a closed descriptor.
    for (const Previous& p : mPrevious)
        if (p.taken) ::sigaction(p.number, &p.action, nullptr);
    if (mReadFd < 0) return;
    ::close(gWriteFd);
    gWriteFd = -1;
    ::close(mReadFd);
}

bool QuitSignals::handles(int signalNumber) const
{
    for (const Previous& p : mPrevious)
        if (p.taken && p.number == signalNumber) return true;
    return false;
}

void QuitSignals::readSignals()
{
    unsigned char bytes[16];
    ssize_t n;
    // Reads until the non-blocking socket is empty. For example, two SIGINTs that arrive before
    // the loop runs give two emits of 2.
    while ((n = ::read(mReadFd, bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            emit quitRequested(bytes[i]);
}

} // namespace velv
