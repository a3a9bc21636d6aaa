// "BackUpFileList.ini": the file lists of two backups read right after the backup list.
#include "FuzzSupport.h"
#include "settings/DataRec.h"
#include "settings/FileListFile.h"

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::PutInput(QStringLiteral("BackUpFileList.ini"), data, size);
    DataRecList.clear();
    for (const char* name : {"Work", "作図"}) {
        TDataRec rec;
        rec.BackUpName = QString::fromUtf8(name);
        DataRecList.insert(DataRecList.count(), rec);
    }
    LoadFileLists();
    ParseEntryTime(QString::fromUtf8(fuzz::Bytes(data, size)));
    DataRecList.clear();
    return 0;
}
