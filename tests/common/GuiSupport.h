#pragma once
// Helpers for widget tests: finding children by name, answering modal dialogs without
// blocking, firing named timers and waiting for a job's end.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <string>

namespace velv::test {

// The descendant of `root` of type T named `name`; throws, naming what is missing.
template <class T> T* Child(const QObject* root, const QString& name)
{
    T* child = root->findChild<T*>(name);
    if (!child)
        throw std::runtime_error(std::string("no ") + T::staticMetaObject.className() +
                                 " named \"" + name.toStdString() + "\" under \"" +
                                 root->objectName().toStdString() + "\"");
    return child;
}
template <class T> T* Child(const QObject* root, const char* name)
{
    return Child<T>(root, QString::fromLatin1(name));
}

// Fires the named timer's timeout now, so a test never waits for it.
void FireTimer(const QObject* root, const QString& name);

// While it lives, runs `answer` once on every modal dialog that shows (polled, so the
// test never blocks on the dialog). Keep it named for the dialog's whole lifetime.
class WhenDialogShows
{
public:
    [[nodiscard]] explicit WhenDialogShows(std::function<void(QDialog*)> answer);
    ~WhenDialogShows();
    WhenDialogShows(const WhenDialogShows&) = delete;
    WhenDialogShows& operator=(const WhenDialogShows&) = delete;

    // How many dialogs were answered.
    int answered() const { return mAnswered; }

private:
    std::function<void(QDialog*)> mAnswer;
    QTimer mPoll;
    QPointer<QDialog> mLast;
    int mAnswered = 0;
};

// Processes events until `jobs` (anything with JobRunningF()) has no job running; false
// when the job is still running after `ms`.
template <class Jobs> [[nodiscard]] bool WaitForJobEnd(const Jobs& jobs, int ms = 10000)
{
    return QTest::qWaitFor([&jobs] { return !jobs.JobRunningF(); }, ms);
}

} // namespace velv::test
