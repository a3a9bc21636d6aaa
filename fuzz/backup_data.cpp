// "BackUpData.dat", the record of a folder's file times, and look-ups in it.
#include "FuzzSupport.h"
#include "engine/BackUpData.h"

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The files of the folder the record is read for: its own names, a case twin and a
    // folder, and few enough that a large input is cut at the bound.
    QList<FolderEntry> entries;
    for (const char* name : {"a.dwg", "A.DWG", "b.dwg", "sub"}) {
        FolderEntry e;
        e.name = QString::fromLatin1(name);
        e.isDir = e.name == u"sub";
        e.isFile = !e.isDir;
        entries << e;
    }
    // Read from its folder, as the walk reads it.
    const QString path = fuzz::PutInput(QStringLiteral("BackUpData.dat"), data, size);
    DestFolder folder;
    OpenFolderBelow(path.left(path.lastIndexOf(u'/') + 1), {}, folder, false);
    TBackUpData record;
    record.Load(folder, entries);
    qint64 msecs = 0;
    for (const FolderEntry& e : std::as_const(entries))
        record.Find(e.name, msecs);
    record.Holds({QStringLiteral("a.dwg"), RecordTimeText(msecs)});
    ParseRecordTime(QString::fromUtf8(fuzz::Bytes(data, size)), msecs);
    RecordTimeText(msecs);
    return 0;
}
