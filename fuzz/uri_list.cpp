// File lists from a drop and from the clipboard: a URI list and the copied-files type of
// the GNOME family, as another program offers them.
#include "FuzzSupport.h"
#include "engine/FileActions.h"

#include <QMimeData>

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WorkDir();
    const QByteArray bytes = fuzz::Bytes(data, size);
    QMimeData uris;
    uris.setData(QString::fromLatin1(kUriListType), bytes);
    QStringList list;
    DropFilesToList(&uris, list);
    CopiedFilesOf(&uris);
    OffersCopiedFiles(&uris);
    QMimeData copied;
    copied.setData(QString::fromLatin1(kCopiedFilesType), bytes);
    CopiedFilesOf(&copied);
    return 0;
}
