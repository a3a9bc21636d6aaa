// The text view's string list loaded from a file of any bytes, then sorted and joined.
#include "FuzzSupport.h"
#include "text/JUStrings.h"

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::PutInput(QStringLiteral("list.txt"), data, size);
    TJUStrings list;
    TCharCode code = cdAuto;
    list.LoadFromFile(path, code);
    if (list.Count() < 2000) list.Sort();
    list.GetTextStr(nlLF);
    return 0;
}
