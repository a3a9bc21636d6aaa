// Character-code detection and every decoding, then encoding back what was decoded.
#include "FuzzSupport.h"
#include "platform/TextFile.h"
#include "text/CharCode.h"

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const TCharCode detected = DetectCharCode(bytes);
    CheckShiftJisBytes(bytes);
    // The first byte picks a code and a window, so that offsets inside the data are tried.
    const TCharCode picked = size ? TCharCode(data[0] % (cdNull + 1)) : cdAuto;
    const qsizetype start = size > 1 ? data[1] % qsizetype(size) : 0;
    for (TCharCode code : {detected, picked}) {
        const QString text = DecodeBytes(bytes, start, qsizetype(size) - start, code);
        HasKanaShare(text);
        EncodeText(text, code);
    }
    DecodeAnsiEx(bytes);
    EncodeAnsiEx(DecodeAnsi(bytes));
    DecodeText(bytes);
    return 0;
}
