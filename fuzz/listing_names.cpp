// The names a folder listing decodes: whatever bytes another user (or another system) put
// in a file name. The input is split into names at '/' and NUL; each becomes a file of a
// fresh folder, which is then listed as every walk lists, and shown as the log shows a name
// that is no text.
#include "FuzzSupport.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velv;

namespace {

void Empty(const QByteArray& folder)
{
    QDir(QFile::decodeName(folder)).removeRecursively();
    ::mkdir(folder.constData(), 0700);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray folder = NativePath(fuzz::WorkDir() + QStringLiteral("names"));
    Empty(folder);
    QList<QByteArray> names;
    QByteArray name;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != '/' && data[i] != '\0') {
            name += char(data[i]);
            continue;
        }
        if (!name.isEmpty() && name != "." && name != ".." && name.size() <= 255) names << name;
        name.clear();
    }
    for (const QByteArray& n : std::as_const(names)) {
        const int fd =
            ::open(QByteArray(folder + '/' + n).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        DisplayName(n);
    }
    for (const ListDetail detail : {ListDetail::Full, ListDetail::KindsOnly}) {
        QList<FolderEntry> entries;
        QStringList bad;
        ListFolder(QFile::decodeName(folder), entries, &bad, nullptr, detail);
        // Every name decoded is the name on disk again: a listing never yields a name that
        // names another file or none.
        for (const FolderEntry& e : std::as_const(entries))
            if (::access(QByteArray(folder + '/' + NativePath(e.name)).constData(), F_OK) != 0)
                std::abort();
    }
    return 0;
}
