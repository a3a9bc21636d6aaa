// The names of the temporary files a copy or a rewrite writes, and when such a file is
// surely left over: what any walk, on any computer, must know of them.

#include "platform/FileSystem.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <csignal>
#include <unistd.h>

namespace velv {

namespace {

constexpr char kTempPrefix[] = ".~velv-";
constexpr char kTempSuffix[] = ".tmp";

// This computer, as the temporary names written into shared folders carry it: the process id
// in a name says something only to the computer that wrote it.
const QByteArray& ThisHost()
{
    static const QByteArray host = [] {
        QFile id(QStringLiteral("/etc/machine-id"));
        QByteArray key = id.open(QIODevice::ReadOnly) ? id.readAll().trimmed() : QByteArray();
        if (key.isEmpty()) {
            char name[256] = {};
            ::gethostname(name, sizeof name - 1);
            key = name;
        }
        return QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(8);
    }();
    return host;
}

} // namespace

QByteArray NewTempName(const QByteArray& tag)
{
    // The id is asked once: getpid is a system call on every copy otherwise.
    static const QByteArray pid = QByteArray::number(qint64(::getpid()));
    // The random part begins with the time the name was made: another computer can tell a
    // name made an hour ago from one made a moment ago, whatever time the file shows (a copy
    // gives it its source's time before it takes its real name).
    const quint64 r = QRandomGenerator::global()->generate64();
    const qint64 born = QDateTime::currentSecsSinceEpoch();
    QByteArray name = kTempPrefix + pid + "-t" + QByteArray::number(born, 16) + 'h' + ThisHost() +
                      'r' + QByteArray::number(r, 16);
    if (!tag.isEmpty() &&
        name.size() + 1 + tag.size() + qsizetype(sizeof kTempSuffix - 1) <= NAME_MAX)
        name += '-' + tag;
    return name + kTempSuffix;
}

bool IsCopyTempName(QStringView name)
{
    const qsizetype p = sizeof kTempPrefix - 1, s = sizeof kTempSuffix - 1;
    // Asked of every name a walk meets: the first character settles almost all of them.
    if (name.size() <= p + s || name.front() != QLatin1Char(kTempPrefix[0])) return false;
    return name.startsWith(QLatin1StringView(kTempPrefix, p)) &&
           name.endsWith(QLatin1StringView(kTempSuffix, s));
}

QStringView WrittenNameOfTemp(QStringView name)
{
    if (!IsCopyTempName(name)) return {};
    const QStringView middle =
        name.sliced(sizeof kTempPrefix - 1).chopped(qsizetype(sizeof kTempSuffix - 1));
    // Process id, random part, then the name: neither of the first two holds a dash.
    const qsizetype first = middle.indexOf(u'-');
    const qsizetype second = first < 0 ? -1 : middle.indexOf(u'-', first + 1);
    return second < 0 ? QStringView() : middle.sliced(second + 1);
}

namespace {

// What a temporary name tells beyond the process id: when it was made (seconds since 1970)
// and on which computer; nothing for a name of an older version.
struct TempNameStamp
{
    qint64 born = 0;
    QStringView host;
};

TempNameStamp StampOfTempName(QStringView name)
{
    const QStringView middle = name.sliced(sizeof kTempPrefix - 1);
    const qsizetype dash = middle.indexOf(u'-');
    if (dash < 0 || middle.size() < dash + 3 || middle[dash + 1] != u't') return {};
    const qsizetype h = middle.indexOf(u'h', dash + 2);
    const qsizetype r = h < 0 ? -1 : middle.indexOf(u'r', h + 1);
    if (r < 0) return {};
    bool ok = false;
    const qint64 born = middle.sliced(dash + 2, h - dash - 2).toLongLong(&ok, 16);
    return ok ? TempNameStamp{born, middle.sliced(h + 1, r - h - 1)} : TempNameStamp{};
}

} // namespace

bool IsStaleTemp(const FolderEntry& e, qint64 nowNs)
{
    constexpr qint64 kHourNs = 3600LL * 1000000000;
    if (!e.isFile || !IsCopyTempName(e.name) || e.mtimeNs >= nowNs - kHourNs) return false;
    const qint64 born = StampOfTempName(e.name).born;
    return born == 0 || born * 1000000000 < nowNs - kHourNs;
}

bool IsDeadTemp(const FolderEntry& e, bool shared, qint64 nowNs)
{
    // A time of 0 is a listing that did not look: nothing tells that the file is not growing.
    if (!e.isFile || !IsCopyTempName(e.name) || e.mtimeNs == 0) return false;
    const bool ours = !shared || StampOfTempName(e.name).host == QLatin1StringView(ThisHost());
    return IsStaleTemp(e, nowNs) || (ours && IsLeftoverTempName(e.name));
}

bool IsLeftoverTempName(QStringView name)
{
    if (!IsCopyTempName(name)) return false;
    const QStringView middle = name.sliced(sizeof kTempPrefix - 1);
    const qsizetype dash = middle.indexOf(u'-');
    bool isNumber = false;
    const qint64 pid = dash > 0 ? middle.first(dash).toLongLong(&isNumber) : 0;
    // A name without a process id comes from an older version: no run of ours writes it.
    if (!isNumber || pid <= 0 || pid > INT_MAX) return true;
    const bool running = ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
    return !running;
}

} // namespace velv
