// "Velv_thinning.ini", the thinning rule of each backup: read when the backup list loads and
// rewritten with it.
#include "FuzzSupport.h"
#include "settings/ThinRule.h"

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::PutInput(QStringLiteral("Velv_thinning.ini"), data, size);
    const QStringList names{QStringLiteral("Drawings"), QStringLiteral("図面")};
    QList<TThinRule> rules = ReadThinRules(names);
    for (const TThinRule& rule : std::as_const(rules))
        rule.FloorBytes(qint64(1) << 40);
    rules[0].Enabled = true;
    WriteThinRules(names, rules);
    return 0;
}
