#pragma once
// SIGTERM, SIGINT and SIGHUP are how a desktop ends a program resident in the tray (logout,
// shutdown), and how a terminal ends one started from it. Left to their default action
// they kill the process where it stands: a job's temporary file stays behind and nothing
// is saved. Here they arrive as a Qt signal on the thread that owns the object, from its
// event loop, so the program can end as its own quit command does.

#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace velv {

class QuitSignals : public QObject
{
    Q_OBJECT
public:
    // Takes the three signals over for as long as it lives; one object at a time. A signal
    // the program was started with ignored (nohup, a background job) stays ignored.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    // The signals now handled here (an ignored one is not).
    bool handles(int signalNumber) const;

signals:
    // Once per signal received, with its number.
    void quitRequested(int signalNumber);

private:
    void readSignals();

    int mReadFd = -1;
    QSocketNotifier* mNotifier = nullptr;
    struct Previous
    {
        int number;
        bool taken;
        struct sigaction action;
    };
    Previous mPrevious[3]{};
};

} // namespace velv
