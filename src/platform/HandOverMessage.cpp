/*
 * Builds and reads the hand-over text: a flag line and an argument line, with the argument cut to
 * the same length on both sides and anything longer than the bound refused.
 */
#include "platform/HandOverMessage.h"

namespace velv {

namespace {

// The flag line and an argument of kMaxHandOverArgument characters of up to 4 bytes each.
constexpr qsizetype kMaxHandOverBytes = 2 + 4 * kMaxHandOverArgument + 1;

} // namespace

QByteArray HandOverMessage(bool taskMode, const QString& argument)
{
    return (QString::number(taskMode ? 1 : 0) + u'\n' + argument.left(kMaxHandOverArgument) + u'\n')
        .toUtf8();
}

HandOverRead ReadHandOver(const QByteArray& received, bool& taskMode, QString& argument)
{
    const qsizetype flagEnd = received.indexOf('\n');
    const qsizetype argumentEnd = flagEnd < 0 ? -1 : received.indexOf('\n', flagEnd + 1);
    // No second newline yet: more may still arrive, unless already past the bound of 2 + 4 × 255 +
    // 1 = 1023 bytes.
    if (argumentEnd < 0)
        return received.size() > kMaxHandOverBytes ? HandOverRead::Refused
                                                   : HandOverRead::Incomplete;
    if (argumentEnd > kMaxHandOverBytes) return HandOverRead::Refused;
    // Any flag other than "1" counts as not a task.
    taskMode = received.left(flagEnd).trimmed() == "1";
    argument = QString::fromUtf8(received.mid(flagEnd + 1, argumentEnd - flagEnd - 1))
                   .left(kMaxHandOverArgument);
    return HandOverRead::Whole;
}

} // namespace velv
