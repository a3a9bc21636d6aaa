#pragma once
// Helpers shared by the tests: a message responder that records and answers, and small
// file helpers for real trees in temporary folders.

#include "platform/MessageBox.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <ostream>

namespace velv::test {

// The temporary folder of this test process; HOME and the XDG folders point into it.
QString TestRoot();

// Installs itself as the message responder for its lifetime. Questions are answered
// from the queue, then with `fallback`; information boxes are answered with Ok.
class ScopedResponder
{
public:
    explicit ScopedResponder(QList<Answer> answers = {}, Answer fallback = Answer::No);
    ~ScopedResponder();
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;

    const QList<MessageRequest>& requests() const { return mRequests; }
    QStringList texts() const;
    const QList<BeepKind>& beeps() const { return mBeeps; }

private:
    QList<Answer> mAnswers;
    Answer mFallback;
    QList<MessageRequest> mRequests;
    QList<BeepKind> mBeeps;
    MessageResponder mPrevious;
    Beeper mPreviousBeeper;
};

// Writes `content` to `path`, creating parent folders; sets the mtime when given.
void WriteFile(const QString& path, const QByteArray& content, const QDateTime& mtime = {});
QByteArray ReadFile(const QString& path);
// A fresh empty folder below TestRoot(), with a trailing "/".
QString MakeTempDir(const QString& name);

} // namespace velv::test

// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
