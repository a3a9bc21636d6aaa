#include "platform/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace velv {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
// logind answers at once; a system bus that keeps it waiting longer is taken for none.
constexpr int kReplyMs = 1000;

// A machine without logind says so on every job otherwise: once per process is enough.
void ReportOnce(const QString& reason)
{
    static std::atomic_bool reported = false;
    if (reported.exchange(true)) return;
    const QString line =
        QStringLiteral("ｽﾘｰﾌﾟを抑止できません(%1)。ｺﾋﾟｰはそのまま続けます。\n").arg(reason);
    std::fputs(line.toLocal8Bit().constData(), stderr);
}

int Inhibit()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        ReportOnce(QStringLiteral("ｼｽﾃﾑﾊﾞｽに接続できません"));
        return -1;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/login1"),
                                       kService + u".Manager", QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Velvane") << QStringLiteral("バックアップ中")
         << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kReplyMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        ReportOnce(reply.errorName().isEmpty() ? QStringLiteral("logindが応答しません")
                                               : reply.errorName());
        return -1;
    }
    const auto lock = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    // Our own copy, closed on exec: a program started during the job must not keep the
    // machine awake after the job.
    const int fd = lock.isValid() ? ::fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) ReportOnce(QStringLiteral("logindからﾛｯｸを受け取れません"));
    return fd;
}

} // namespace

TSleepInhibitor::TSleepInhibitor() : mFd(Inhibit()) {}

TSleepInhibitor::~TSleepInhibitor()
{
    Release();
}

void TSleepInhibitor::Release()
{
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
}

} // namespace velv
