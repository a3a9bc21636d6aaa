// /proc/self/mountinfo: every mount point and source in it may be named by a user (a USB
// stick's label, an sshfs or SMB mount made in a home folder).
#include "FuzzSupport.h"
#include "platform/MountTable.h"

#include <algorithm>

using namespace velv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WorkDir();
    const QList<MountEntry> mounts = ParseMountInfo(fuzz::Bytes(data, size));
    // A look-up is one pass over the table, as the program makes one for each folder: a few
    // of them, never one for every line.
    for (qsizetype k = 0; k < std::min<qsizetype>(mounts.size(), 4); ++k) {
        const MountEntry& e = mounts[mounts.size() - 1 - k];
        FindMountPlace(mounts, e.device, e.place.mountPoint + QStringLiteral("/a/b"));
        FindMountPlace(mounts, e.device + 1, e.place.mountPoint);
    }
    FindMountPlace(mounts, 0, QStringLiteral("/home/ann/NAS"));
    return 0;
}
