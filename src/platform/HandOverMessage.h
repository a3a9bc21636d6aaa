#pragma once
// The message a second start sends the running one over the local socket: "1" or "0" on a
// line (a scheduled task or not), then its first argument on a line, in UTF-8.

#include <QByteArray>
#include <QString>

namespace velv {

// The longest argument handed over, in characters; a longer one is cut.
inline constexpr int kMaxHandOverArgument = 255;

QByteArray HandOverMessage(bool taskMode, const QString& argument);

enum class HandOverRead { Incomplete, Whole, Refused };
// Reads one hand-over from what a connection sent so far. Refused when more came than a
// hand-over holds: nothing of it is worth keeping.
HandOverRead ReadHandOver(const QByteArray& received, bool& taskMode, QString& argument);

} // namespace velv
