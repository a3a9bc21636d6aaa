// The INI class: any bytes loaded, every key of every section read in each form, one value
// changed; and the integer text rule on its own.
#include "FuzzSupport.h"
#include "platform/IniFile.h"

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IniFile ini(fuzz::PutInput(QStringLiteral("any.ini"), data, size));
    if (!ini.load()) return 0;
    const QString text = QString::fromUtf8(fuzz::Bytes(data, size));
    for (const QString& section : {QStringLiteral("System"), QString(), text.left(8)}) {
        for (const QString& key : ini.keys(section)) {
            ini.readString(section, key, {});
            ini.readInteger(section, key, -1);
            ini.readBool(section, key, false);
        }
        ini.writeInteger(section, QStringLiteral("Count"), 3);
    }
    int value = 0;
    ParseIntegerText(text, value);
    return 0;
}
