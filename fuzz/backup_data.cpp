// "BackUpData.dat", the record of a folder's file times, and look-ups in it.
#include "FuzzSupport.h"
#include "engine/BackUpData.h"

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TBackUpData record;
    record.Load(fuzz::PutInput(QStringLiteral("BackUpData.dat"), data, size));
    qint64 msecs = 0;
    record.Find(QStringLiteral("a.dwg"), msecs);
    if (!record.IsEmpty()) record.Find(record.Lines().first().toUpper(), msecs);
    ParseRecordTime(QString::fromUtf8(fuzz::Bytes(data, size)), msecs);
    RecordTimeText(msecs);
    return 0;
}
