#include "gui/MessageBoxes.h"

#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QThread>
#include <algorithm>

namespace velv {

namespace {

// The list is what the question is about: it is open from the start, in a fixed-width
// font so that its columns line up.
void showDetails(QMessageBox& box, const QString& details)
{
    box.setDetailedText(details);
    for (QAbstractButton* button : box.buttons())
        if (box.buttonRole(button) == QMessageBox::ActionRole) button->click();
    auto* list = box.findChild<QTextEdit*>();
    if (!list) return;
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list->setLineWrapMode(QTextEdit::NoWrap);
    // Wide enough for whole lines and tall enough for a dozen, within the screen; the rest
    // scrolls.
    const QFontMetrics metrics = list->fontMetrics();
    const QStringList lines = details.split(u'\n');
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QRect screen = box.screen() ? box.screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const int frame = 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width() + 8;
    list->setMinimumWidth(std::min(widest + frame, screen.width() * 3 / 4));
    const int rows = std::min(int(lines.size()), 12);
    list->setFixedHeight(std::min(rows * metrics.lineSpacing() + frame, screen.height() / 2));
}

} // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(const MessageRequest& request)
{
    auto made = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QApplication::applicationName(),
                                              request.text);
    QMessageBox& box = *made;
    // Texts name files and folders: a name is shown as it is, never read as markup.
    box.setTextFormat(Qt::PlainText);
    switch (request.buttons) {
    case Buttons::Ok:
        box.setIcon(request.failure ? QMessageBox::Warning : QMessageBox::Information);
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
        if (!request.allText.isEmpty()) box.button(QMessageBox::YesToAll)->setText(request.allText);
        if (request.defaultNo) box.setDefaultButton(QMessageBox::No);
        break;
    }
    if (!request.details.isEmpty()) showDetails(box, request.details);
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
