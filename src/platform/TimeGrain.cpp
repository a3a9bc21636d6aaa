/*
 * Judges how finely a file system keeps modification times and compares a copy's time with its
 * source's within the allowance that grain needs. TimeGrainOfType maps a mount type to a grain,
 * and CompareCopyTimes uses the grain only for files of equal size where one time is a whole
 * second. TimeGrainCache::Of first checks its folder memo, then the test override, then stats the
 * folder and reads the mount table once per device. The test override is process-wide state behind
 * its own mutex, read on every uncached lookup.
 */
#include "platform/TimeGrain.h"

#include "platform/MountTable.h"

#include <QList>
#include <initializer_list>
#include <mutex>
#include <sys/stat.h>

namespace velv {

namespace {

constexpr qint64 kSecond = 1000000000;

bool OneOf(QStringView name, std::initializer_list<QStringView> names)
{
    for (QStringView n : names)
        if (name.compare(n, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Seconds rounded down, also before 1970.
qint64 WholeSecondsOf(qint64 ns)
{
    // Example: -1 ns gives -((1 + 999999999) / 1e9) = -1 and -1.5 s gives -2, where plain division
    // would give 0 and -1.
    return ns >= 0 ? ns / kSecond : -((-ns + kSecond - 1) / kSecond);
}

int Sign(qint64 d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// The type of the mount of `device`; empty when no mount names it (Btrfs subvolumes give
// their files a device of their own).
QString MountTypeOf(quint64 device)
{
    for (const MountEntry& e : ReadMountTable())
        if (e.device == device) return e.place.type;
    return {};
}

TimeGrain GrainOfDevice(const QString& folder, dev_t device)
{
    const QString type = MountTypeOf(device);
    // A device that no mount names is judged by looking at the folder's own times.
    if (!type.isEmpty()) return TimeGrainOfType(type);
    return FineFolderTimes(folder) ? TimeGrain::Exact : TimeGrain::WholeSeconds;
}

} // namespace

TimeGrain TimeGrainOfType(QStringView type)
{
    // exfat-fuse mounts as a plain "fuseblk"; so does ntfs-3g, whose finer times lose at most
    // a same-size edit made within 2 seconds of a copy.
    if (type.compare(u"fuseblk", Qt::CaseInsensitive) == 0) return TimeGrain::TwoSeconds;
    QStringView kind = type;
    for (QStringView fuse : {QStringView(u"fuse."), QStringView(u"fuseblk.")}) {
        // A later match overwrites `kind`: "fuse.sshfs" becomes "sshfs", which is in neither list
        // and so gets WholeSeconds.
        if (type.startsWith(fuse, Qt::CaseInsensitive)) kind = type.sliced(fuse.size());
    }
    if (OneOf(kind, {u"vfat", u"msdos", u"umsdos", u"fat", u"exfat", u"fusefat", u"exfat-fuse"}))
        return TimeGrain::TwoSeconds;
    if (OneOf(kind,
              {u"ext2", u"ext3",    u"ext4", u"xfs",      u"btrfs",    u"tmpfs",  u"ramfs",
               u"f2fs", u"overlay", u"zfs",  u"bcachefs", u"jfs",      u"nilfs2", u"nfs",
               u"nfs4", u"cifs",    u"smb3", u"ceph",     u"virtiofs", u"ntfs3",  u"ntfs-3g"}))
        return TimeGrain::Exact;
    return TimeGrain::WholeSeconds;
}

TimeGrain Coarser(TimeGrain a, TimeGrain b)
{
    // Rests on the enum order Exact < WholeSeconds < TwoSeconds.
    return int(a) > int(b) ? a : b;
}

int CompareCopyTimes(const FolderEntry& dst, const FolderEntry& src, TimeGrain grain)
{
    const qint64 d = dst.mtimeNs - src.mtimeNs;
    const bool wholeSecond = dst.mtimeNs % kSecond == 0 || src.mtimeNs % kSecond == 0;
    // Example: dst at 10.000 s and src at 10.700 s, same size, give d = -0.7 s; Exact answers -1,
    // WholeSeconds compares 10 with 10 and answers 0, and TwoSeconds answers 0.
    if (d == 0 || dst.size != src.size || !wholeSecond) return Sign(d);
    switch (grain) {
    case TimeGrain::Exact:
        return Sign(d);
    case TimeGrain::WholeSeconds:
        return Sign(WholeSecondsOf(dst.mtimeNs) - WholeSecondsOf(src.mtimeNs));
    case TimeGrain::TwoSeconds:
        return d > -2 * kSecond && d < 2 * kSecond ? 0 : Sign(d);
    }
    return Sign(d);
}

namespace {

struct Pretended
{
    std::mutex lock;
    QString folder;
    TimeGrain grain = TimeGrain::Exact;
};

Pretended& PretendedGrain()
{
    static Pretended pretended;
    return pretended;
}

} // namespace

void PretendTimeGrainForTests(const QString& folder, TimeGrain grain)
{
    Pretended& p = PretendedGrain();
    const std::lock_guard locked(p.lock);
    p.folder = folder;
    p.grain = grain;
}

TimeGrain TimeGrainCache::Of(const QString& folder)
{
    if (const auto it = mByFolder.constFind(folder); it != mByFolder.constEnd()) return *it;
    {
        Pretended& p = PretendedGrain();
        const std::lock_guard locked(p.lock);
        // A prefix match on the text, not on path components; the answer is never cached, so a
        // later pretend call takes effect.
        if (!p.folder.isEmpty() && folder.startsWith(p.folder)) return p.grain;
    }
    struct stat st;
    // Not cached: the folder may exist by the next look.
    if (::stat(NativePath(folder).constData(), &st) != 0) return TimeGrain::WholeSeconds;
    const quint64 device = quint64(st.st_dev);
    auto known = mByDevice.constFind(device);
    if (known == mByDevice.constEnd())
        known = mByDevice.insert(device, GrainOfDevice(folder, st.st_dev));
    mByFolder.insert(folder, *known);
    return *known;
}

} // namespace velv
