// The hand-over a second start sends to the running one over the local socket: its "/t"
// flag and first argument, arriving in pieces of any size.
#include "FuzzSupport.h"
#include "platform/HandOverMessage.h"

#include <cstdlib>

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WorkDir();
    const QByteArray bytes = fuzz::Bytes(data, size);
    bool taskMode = false;
    QString argument;
    const HandOverRead whole = ReadHandOver(bytes, taskMode, argument);
    // The same bytes as they may arrive, a piece at a time, read the same.
    QByteArray buffer;
    HandOverRead pieces = HandOverRead::Incomplete;
    for (qsizetype at = 0; at < bytes.size() && pieces == HandOverRead::Incomplete; at += 7) {
        buffer += bytes.mid(at, 7);
        bool task = false;
        QString piecesArgument;
        pieces = ReadHandOver(buffer, task, piecesArgument);
        if (pieces == HandOverRead::Whole && (task != taskMode || piecesArgument != argument))
            std::abort();
    }
    if (pieces != whole) std::abort();
    // What a second start sends is read back as it was sent.
    const QString sent = QString::fromUtf8(bytes).remove(u'\n').remove(u'\r');
    const QString expected =
        QString::fromUtf8(sent.left(kMaxHandOverArgument).toUtf8()).left(kMaxHandOverArgument);
    if (ReadHandOver(HandOverMessage(true, sent), taskMode, argument) != HandOverRead::Whole ||
        !taskMode || argument != expected)
        std::abort();
    return 0;
}
