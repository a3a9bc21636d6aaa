#include "platform/SessionBus.h"

#include <QFile>
#include <QtGlobal>
#include <sys/stat.h>
#include <unistd.h>

namespace velv {

namespace {

bool OwnedBy(const struct stat& st)
{
    return st.st_uid == ::geteuid();
}

// A runtime folder another user could enter could hold a planted bus.
bool PrivateFolder(const QString& folder)
{
    struct stat st
    {
    };
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode) && OwnedBy(st) && (st.st_mode & 077) == 0;
}

bool OwnSocket(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
           OwnedBy(st);
}

QString WithSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder;
}

} // namespace

QString UnixBusAddress(const QString& path)
{
    // The address syntax keeps these bytes as they are and escapes every other as %XX.
    QByteArray out = "unix:path=";
    for (const char c : QFile::encodeName(path)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '/' || c == '.' ||
                           c == '\\' || c == '*';
        if (plain)
            out += c;
        else
            out += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    }
    return QString::fromLatin1(out);
}

QString FoundSessionBusAddress(const QString& runtimeDir, const QString& userRuntimeDir)
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return {};
    const QString folder = WithSlash(runtimeDir.isEmpty() ? userRuntimeDir : runtimeDir);
    if (!PrivateFolder(folder)) return {};
    const QString bus = folder + u"bus";
    return OwnSocket(bus) ? UnixBusAddress(bus) : QString();
}

QString UseUserSessionBus()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString userRuntime = QStringLiteral("/run/user/%1/").arg(::geteuid());
    // Qt warns on standard error when this is unset; the user's own folder is the right one.
    if (runtime.isEmpty() && PrivateFolder(userRuntime))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(userRuntime.chopped(1)));
    const QString address = FoundSessionBusAddress(runtime, userRuntime);
    if (!address.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    return address;
}

} // namespace velv
