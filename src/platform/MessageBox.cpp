/*
 * Routes every box and question through one replaceable responder, and every beep through one
 * replaceable beeper. Both are kept in globals behind one mutex. Each public box function builds a
 * MessageRequest and hands it to Ask, which copies the responder under the lock and calls it
 * outside. With no responder set, the unattended answers apply.
 */
#include "platform/MessageBox.h"

#include <QMutex>
#include <cstdio>
#include <mutex>

namespace velv {

namespace {

// A std mutex, not Qt's: a ThreadSanitizer build sees its waits, never those inside Qt.
std::mutex gMutex;
MessageResponder gResponder = UnattendedResponder;
// Starts true to match gResponder; SetMessageResponder keeps it in step with each swap.
bool gUnattended = true;
// Empty until SetBeeper is called, so MessageBeep makes no sound before then.
Beeper gBeeper;

Answer Ask(const MessageRequest& request)
{
    // The copy lets the responder run with the mutex released: a responder that itself calls
    // SetMessageResponder, BoxesUnattended or MessageBeep would otherwise block on the
    // non-recursive mutex.
    MessageResponder responder;
    {
        QMutexLocker lock(&gMutex);
        responder = gResponder;
    }
    return responder ? responder(request) : UnattendedResponder(request);
}

} // namespace

MessageResponder SetMessageResponder(MessageResponder responder)
{
    using Plain = Answer (*)(const MessageRequest&);
    const Plain* plain = responder.target<Plain>();
    QMutexLocker lock(&gMutex);
    // Only an empty function or one holding the plain UnattendedResponder pointer counts as
    // unattended; a lambda that forwards to it does not.
    gUnattended = !responder || (plain && *plain == &UnattendedResponder);
    // After the swap, `responder` holds the previous one, which is what gets returned.
    std::swap(gResponder, responder);
    return responder;
}

bool BoxesUnattended()
{
    QMutexLocker lock(&gMutex);
    return gUnattended;
}

Beeper SetBeeper(Beeper beeper)
{
    QMutexLocker lock(&gMutex);
    std::swap(gBeeper, beeper);
    return beeper;
}

Answer UnattendedResponder(const MessageRequest& request)
{
    QByteArray text = request.text.toUtf8();
    if (!request.details.isEmpty()) text += '\n' + request.details.toUtf8();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
    switch (request.buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::OkCancel:
        return Answer::Cancel;
    case Buttons::YesNo:
    case Buttons::YesNoAll:
        return Answer::No;
    }
    // Reached only for a Buttons value outside the enumerators.
    return Answer::No;
}

void MessageBeep(BeepKind kind)
{
    Beeper beeper;
    {
        QMutexLocker lock(&gMutex);
        beeper = gBeeper;
    }
    if (beeper) beeper(kind);
}

void InfoBox(const QString& text)
{
    Ask({text, Buttons::Ok});
}

void FailureBox(const QString& text)
{
    Ask({.text = text, .buttons = Buttons::Ok, .failure = true});
}

Answer AskYesNo(const QString& text, bool beep)
{
    if (beep) MessageBeep(BeepKind::Question);
    return Ask({text, Buttons::YesNo});
}

Answer AskYesNoSafe(const QString& text, bool beep)
{
    if (beep) MessageBeep(BeepKind::Question);
    // The third positional member of MessageRequest is defaultNo.
    return Ask({text, Buttons::YesNo, true});
}

void InfoBoxListed(const QString& text, const QString& details)
{
    Ask({.text = text, .buttons = Buttons::Ok, .details = details});
}

Answer AskYesNoListed(const QString& text, const QString& details)
{
    MessageBeep(BeepKind::Question);
    return Ask({.text = text, .buttons = Buttons::YesNo, .details = details});
}

Answer AskYesNoAll(const QString& text, bool beep)
{
    if (beep) MessageBeep(BeepKind::Question);
    return Ask({text, Buttons::YesNoAll});
}

Answer AskYesNoOther(const QString& text, const QString& otherText)
{
    MessageBeep(BeepKind::Question);
    return Ask(
        {.text = text, .buttons = Buttons::YesNoAll, .defaultNo = true, .allText = otherText});
}

Answer AskOkCancel(const QString& text, BeepKind beep)
{
    MessageBeep(beep);
    return Ask({text, Buttons::OkCancel});
}

} // namespace velv
