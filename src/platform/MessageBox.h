#pragma once
// The one door through which every information box and question passes. The core
// layers call these functions without knowing about widgets; the program installs a
// responder that shows real boxes, tests install one that records and answers.

#include <QString>
#include <functional>

namespace velv {

enum class BeepKind { Exclamation = 0, Hand = 1, Asterisk = 2, Question = 3, Default = 4 };

enum class Buttons { Ok, OkCancel, YesNo, YesNoAll };

enum class Answer { Ok, Cancel, Yes, No, All };

struct MessageRequest
{
    QString text;
    Buttons buttons = Buttons::Ok;
    // Enter answers No: for questions whose Yes cannot be undone.
    bool defaultNo = false;
    // What the question is about, item by item, shown in a scrollable list below the text.
    QString details = QString();
    // Something the user asked for could not be done: the box says so with its icon.
    bool failure = false;
    // YesNoAll: the text of the third button (answer All) instead of "すべてはい".
    QString allText = QString();
};

using MessageResponder = std::function<Answer(const MessageRequest&)>;
using Beeper = std::function<void(BeepKind)>;

// Both return the previous one so that a scope can restore it.
MessageResponder SetMessageResponder(MessageResponder responder);
Beeper SetBeeper(Beeper beeper);

// Used when nobody can see a box: the text goes to standard error and every question
// gets its safe answer (No / Cancel), which copies and deletes nothing.
Answer UnattendedResponder(const MessageRequest& request);
// True while the unattended answers are in place: nobody sees a box, so whatever a box
// says must also go where a user will look later (the job log).
bool BoxesUnattended();

void MessageBeep(BeepKind kind);

void InfoBox(const QString& text);
// An information box with the list of what it tells about ("\n" between lines).
void InfoBoxListed(const QString& text, const QString& details);
// An information box about something that failed (a schedule not set, a file not saved).
void FailureBox(const QString& text);
// The question beep sounds first unless `beep` is false.
Answer AskYesNo(const QString& text, bool beep = true);
Answer AskYesNoAll(const QString& text, bool beep = true);
// A Yes/No question whose default button is No.
Answer AskYesNoSafe(const QString& text, bool beep = true);
// A Yes/No question with the list of what it is about ("\n" between lines).
Answer AskYesNoListed(const QString& text, const QString& details);
Answer AskOkCancel(const QString& text, BeepKind beep = BeepKind::Asterisk);
// A Yes/No question (default No) with a third choice named `otherText`, answered All.
Answer AskYesNoOther(const QString& text, const QString& otherText);

} // namespace velv
