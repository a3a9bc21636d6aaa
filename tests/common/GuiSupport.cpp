/*
 * Fires a named child timer's timeout at once, and while a WhenDialogShows lives, polls the active
 * modal widget every 10 ms and answers each new modal dialog once.
 */
#include "common/GuiSupport.h"

#include <QApplication>

namespace velv::test {

void FireTimer(const QObject* root, const QString& name)
{
    QMetaObject::invokeMethod(Child<QTimer>(root, name), "timeout");
}

WhenDialogShows::WhenDialogShows(std::function<void(QDialog*)> answer) : mAnswer(std::move(answer))
{
    mPoll.setInterval(10);
    QObject::connect(&mPoll, &QTimer::timeout, &mPoll, [this] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // mLast is a QPointer, so a deleted dialog reads as null, and a dialog still showing on
        // later polls is not answered again.
        if (!dialog || dialog == mLast) return;
        mLast = dialog;
        ++mAnswered;
        mAnswer(dialog);
    });
    mPoll.start();
}

WhenDialogShows::~WhenDialogShows() = default;

} // namespace velv::test
