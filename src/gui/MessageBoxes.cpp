#include "gui/MessageBoxes.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace velv {

std::unique_ptr<QMessageBox> MakeMessageBox(const MessageRequest& request)
{
    auto made = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QApplication::applicationName(),
                                              request.text);
    QMessageBox& box = *made;
    switch (request.buttons) {
    case Buttons::Ok:
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        if (request.defaultNo) box.setDefaultButton(QMessageBox::No);
        break;
    case Buttons::YesNoAll:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll);
        break;
    }
    return made;
}

namespace {

Answer ShowBox(const MessageRequest& request)
{
    switch (MakeMessageBox(request)->exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::YesToAll:
        return Answer::All;
    default:
        return request.buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    }
}

} // namespace

MessageResponder GuiThreadResponder(std::function<Answer(const MessageRequest&)> show)
{
    return [show = std::move(show)](const MessageRequest& request) {
        if (QThread::currentThread() == qApp->thread()) return show(request);
        // A job's worker must never wait on a window (the window may be waiting on the
        // job): its message is shown once the GUI thread gets to it, and the worker goes
        // on. Its questions travel through the job's host instead.
        if (request.buttons != Buttons::Ok) return UnattendedResponder(request);
        QMetaObject::invokeMethod(
            qApp, [show, request] { show(request); }, Qt::QueuedConnection);
        return Answer::Ok;
    };
}

void InstallWidgetMessageBoxes()
{
    if (QGuiApplication::platformName() == u"offscreen") return;
    SetMessageResponder(GuiThreadResponder(ShowBox));
    SetBeeper([](BeepKind) { QApplication::beep(); });
}

} // namespace velv
