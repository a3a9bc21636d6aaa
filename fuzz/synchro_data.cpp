// "SynchroData.dat", the baton marker of a sync pair.
#include "FuzzSupport.h"
#include "engine/SyncMarker.h"

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::PutInput(QStringLiteral("SynchroData.dat"), data, size);
    QStringList remember;
    ReadSynchroData(fuzz::WorkDir(), &remember);
    return 0;
}
