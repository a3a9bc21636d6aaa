/*
 * Runs real file servers inside a private network namespace, mounts their shares through FUSE
 * clients, and takes them down again. Make checks for root and a ready namespace, lets the
 * subclass write keys and configuration in Configure, then calls Bring. Bring starts the server
 * through NetNamespace::Start, waits for its socket in the namespace's TCP table, starts the
 * client and waits for the mount. Drop kills the server's process tree and lazily detaches the
 * mount; Restore and the destructor go through Stop. The server and client pids are atomics, so
 * Drop can be called while another thread uses the share.
 */
#include "ShareServers.h"

#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velv::test {
namespace {

// Searches PATH first, then the usual sbin folders, where sshd and smbd tend to live. An empty
// result means the tool is missing, and Configure turns that into a skip reason.
QString Tool(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty()
               ? QStandardPaths::findExecutable(name, {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s})
               : found;
}

// Closing stdin after the input lets a tool that reads a password (smbpasswd -s) see end of input.
// On the 30-second timeout the process is killed and reaped before false is returned. Success
// needs a normal exit with code 0.
bool Execute(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The permissions are set after the content is written, and an empty mode leaves the file's
// defaults. Only the write's result is returned.
bool WriteText(const QString& path, const QString& text, QFile::Permissions mode = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool ok = file.write(text.toUtf8()) >= 0;
    if (mode) file.setPermissions(mode);
    return ok;
}

// The process and everything it started, found before any of them dies: a killed parent's
// children are handed to init and could no longer be told apart.
QList<pid_t> ProcessTree(pid_t root)
{
    // Built in one pass over /proc, keyed by parent pid. Entries that vanish between listing and
    // opening are skipped.
    QMultiHash<pid_t, pid_t> children;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric) continue;
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1) children.insert(rest.at(1).toInt(), pid);
    }
    QList<pid_t> tree{root};
    // Walks breadth-first by index, because appending to the list invalidates iterators. The loop
    // ends once the last found pid has no children.
    for (qsizetype i = 0; i < tree.size(); ++i)
        tree += children.values(tree.at(i));
    return tree;
}

void KillTree(qint64 root)
{
    // Zero means no pid was recorded, or it was already taken by exchange. This also keeps kill
    // from being called with 0 or -1, which would signal a whole process group or every process.
    if (root <= 0) return;
    for (pid_t pid : ProcessTree(pid_t(root)))
        ::kill(pid, SIGKILL);
}

class SshShare final : public ServedShare
{
public:
    using ServedShare::ServedShare;
    QString MountedRoot() const override { return MountPoint(); }

private:
    QString Dir() const { return mFolder + u"ssh/"; }

    bool Configure() override
    {
        for (const QString& name : {u"sshd"_s, u"sshfs"_s, u"ssh-keygen"_s, u"fusermount"_s})
            if (Tool(name).isEmpty()) return Fail(name.toStdString() + " is not installed");
        QDir().mkpath(Dir());
        QDir().mkpath(u"/run/sshd"_s); // sshd's privilege separation wants it
        // The empty passphrase lets sshfs log in under BatchMode without any prompt.
        for (const QString& key : {u"hostkey"_s, u"userkey"_s})
            if (!Execute(Tool(u"ssh-keygen"_s), {u"-q"_s, u"-t"_s, u"ed25519"_s, u"-N"_s, QString(),
                                                 u"-f"_s, Dir() + key}))
                return Fail("ssh-keygen cannot make a key");
        // The user's public key becomes the only authorized key, the one sshfs presents through
        // IdentityFile.
        QFile::copy(Dir() + u"userkey.pub"_s, Dir() + u"authorized_keys"_s);
        // StrictModes would refuse keys below the world-writable /tmp.
        return WriteText(Dir() + u"sshd_config"_s,
                         u"Port 22\nListenAddress 127.0.0.1\nHostKey "_s + Dir() +
                             u"hostkey\nPubkeyAuthentication yes\nPasswordAuthentication no\n"
                             u"KbdInteractiveAuthentication no\nAuthorizedKeysFile "_s +
                             Dir() +
                             u"authorized_keys\nPermitRootLogin prohibit-password\n"
                             u"StrictModes no\nUsePAM no\nPidFile none\n"
                             u"Subsystem sftp internal-sftp\nLogLevel ERROR\n"_s) ||
               Fail("cannot write the sshd configuration");
    }
    void StartServer() override
    {
        // -D keeps sshd in the foreground, so mServer's pid is the root of the tree that Drop
        // kills. -e sends its log to stderr, which Bring points at server.log.
        mNet.Start(mServer, Tool(u"sshd"_s), {u"-D"_s, u"-e"_s, u"-f"_s, Dir() + u"sshd_config"_s});
    }
    // Must match the Port line of the configuration and the -p given to sshfs.
    int Port() const override { return 22; }
    void StartClient() override
    {
        // No cache of names or attributes, in sshfs or the kernel: the trials change files
        // on the server behind the mount and the job must see them at once.
        const QString options = u"IdentityFile="_s + Dir() +
                                u"userkey,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                                u"BatchMode=yes,ServerAliveInterval=5,ServerAliveCountMax=2,"
                                u"dir_cache=no,attr_timeout=0,entry_timeout=0"_s;
        // -f keeps sshfs in the foreground, so mClient stays alive for as long as the mount does
        // and WaitMounted can notice an early exit.
        mNet.Start(mClient, Tool(u"sshfs"_s),
                   {u"-f"_s, u"-p"_s, u"22"_s, u"-o"_s, options,
                    u"root@127.0.0.1:"_s + ServerRoot(), MountPoint()});
    }
};

class SmbShare final : public ServedShare
{
public:
    using ServedShare::ServedShare;
    // smbnetfs shows every host and share it reaches below its mount point.
    QString MountedRoot() const override { return MountPoint() + u"127.0.0.1/velv/"_s; }

private:
    QString Dir() const { return mFolder + u"smb/"_s; }
    QString Home() const { return mFolder + u"home/"_s; }

    bool Configure() override
    {
        for (const QString& name : {u"smbd"_s, u"smbpasswd"_s, u"smbnetfs"_s, u"fusermount"_s})
            if (Tool(name).isEmpty()) return Fail(name.toStdString() + " is not installed");
        // Binds only to the namespace's loopback, which is why Port 445 can be the same in every
        // trial.
        QString global = u"[global]\ninterfaces = 127.0.0.1\nbind interfaces only = yes\n"
                         u"disable netbios = yes\nserver min protocol = SMB2\n"
                         u"unix charset = UTF-8\nload printers = no\nprinting = bsd\n"
                         u"printcap name = /dev/null\ndisable spoolss = yes\n"
                         u"log file = "_s +
                         Dir() + u"log\n"_s;
        // Nothing of the machine's own Samba: every state folder is the trial's.
        const std::pair<QString, QString> folders[] = {
            {u"private dir"_s, u"private"_s},   {u"lock directory"_s, u"lock"_s},
            {u"state directory"_s, u"state"_s}, {u"cache directory"_s, u"cache"_s},
            {u"pid directory"_s, u"pid"_s},     {u"ncalrpc dir"_s, u"ncalrpc"_s}};
        // Each state folder is created before the configuration names it.
        for (const auto& [key, dir] : folders) {
            QDir().mkpath(Dir() + dir);
            global += key + u" = "_s + Dir() + dir + u'\n';
        }
        global += u"passdb backend = tdbsam:"_s + Dir() + u"private/passdb.tdb\n"_s;
        const QString share =
            u"[velv]\npath = "_s + ServerRoot() + u"\nread only = no\nforce user = root\n"_s;
        QDir().mkpath(Home() + u".smb"_s);
        // smbnetfs refuses a password file that others could read.
        if (!WriteText(Dir() + u"smb.conf"_s, global + share) ||
            !WriteText(Home() + u".smb/smb.conf"_s, u"[global]\nclient min protocol = SMB2\n"_s) ||
            !WriteText(Home() + u".smb/smbnetfs.conf"_s,
                       u"auth \"127.0.0.1\" \"root\" \"velvtrial\"\n"
                       u"smb_query_browsers \"false\"\nuse_libsecret \"false\"\n"_s,
                       QFile::ReadOwner | QFile::WriteOwner))
            return Fail("cannot write the Samba configuration");
        // -s reads the new password twice from stdin. It must equal the one in the smbnetfs auth
        // line, or the mount cannot log in.
        return Execute(Tool(u"smbpasswd"_s),
                       {u"-c"_s, Dir() + u"smb.conf"_s, u"-a"_s, u"-s"_s, u"root"_s},
                       "velvtrial\nvelvtrial\n") ||
               Fail("smbpasswd cannot add the share's user");
    }
    void StartServer() override
    {
        // -F keeps smbd in the foreground, so mServer tracks it and its pid roots the tree killed
        // by Drop.
        mNet.Start(mServer, Tool(u"smbd"_s),
                   {u"-F"_s, u"--no-process-group"_s, u"-s"_s, Dir() + u"smb.conf"_s});
    }
    int Port() const override { return 445; }
    void StartClient() override
    {
        // With HOME pointed at the trial's folder, smbnetfs reads the .smb files written by
        // Configure.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, Home());
        mClient.setProcessEnvironment(env);
        mNet.Start(
            mClient, Tool(u"smbnetfs"_s),
            {MountPoint(), u"-f"_s, u"-o"_s, u"smb_timeout=5000,attr_timeout=0,entry_timeout=0"_s});
    }
};

} // namespace

NetNamespace::NetNamespace()
{
    // The shell waits on its input: closing it (or this process ending) ends the namespace.
    mHolder.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The shell prints "up" only after "ip link set lo up" succeeds, then blocks on read until its
    // stdin closes.
    mHolder.start(u"unshare"_s, {u"--net"_s, u"--"_s, u"sh"_s, u"-c"_s,
                                 u"ip link set lo up && echo up && read _"_s});
    // Not ready if "up" does not arrive within 10 seconds, for example when unshare or ip fails.
    mReady = mHolder.waitForReadyRead(10000) && mHolder.readAllStandardOutput().startsWith("up");
}

NetNamespace::~NetNamespace()
{
    // Closing stdin ends the shell's read. It is killed only if it has not exited within 3
    // seconds.
    mHolder.closeWriteChannel();
    if (!mHolder.waitForFinished(3000)) {
        mHolder.kill();
        mHolder.waitForFinished(3000);
    }
}

void NetNamespace::Start(QProcess& process, const QString& program, const QStringList& args) const
{
    // The death signal is set in the child, so the started program gets SIGKILL if this test
    // process dies first.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // nsenter joins the holder shell's namespace through its /proc entry, so the holder must still
    // be running.
    process.start(
        u"nsenter"_s,
        QStringList{u"--net=/proc/%1/ns/net"_s.arg(mHolder.processId()), u"--"_s, program} + args);
}

bool NetNamespace::WaitListening(int port, int timeoutMs) const
{
    const QString local = u"0100007F:%1"_s.arg(port, 4, 16, QChar(u'0')).toUpper();
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        // Read through the holder's pid, this table is the namespace's own rather than the host's.
        // It is reread on each poll.
        QFile table(u"/proc/%1/net/tcp"_s.arg(mHolder.processId()));
        if (table.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : table.readAll().split('\n')) {
                const QList<QByteArray> f = line.simplified().split(' ');
                // Field 1 is the local address and field 3 the state; 0A means listening.
                if (f.size() > 3 && f.at(1) == local.toLatin1() && f.at(3) == "0A") return true;
            }
        }
        QThread::msleep(50);
    }
    return false;
}

// Always returns an object, and error() tells whether the share is usable. Only when root and the
// namespace are both available do Configure and then Bring run.
std::unique_ptr<ServedShare> ServedShare::Make(ShareKind kind, const QString& folder)
{
    std::unique_ptr<ServedShare> share;
    if (kind == ShareKind::Ssh)
        share.reset(new SshShare(folder));
    else
        share.reset(new SmbShare(folder));
    if (::geteuid() != 0)
        share->Fail("needs root (servers on 127.0.0.1, FUSE mounts)");
    else if (!share->mNet.ready())
        share->Fail("no network namespace of its own (unshare --net, ip)");
    else if (share->Configure())
        share->Bring();
    return share;
}

ServedShare::~ServedShare()
{
    Stop();
}

// Keeps the first reason, since later failures usually follow from it. It returns false so callers
// can write "return Fail(…)" or "ok || Fail(…)".
bool ServedShare::Fail(const std::string& why)
{
    if (mError.empty()) mError = why;
    return false;
}

bool ServedShare::Bring()
{
    QDir().mkpath(ServerRoot());
    QDir().mkpath(MountPoint());
    // Appended rather than truncated, so each Restore adds to the same log.
    mServer.setStandardOutputFile(mFolder + u"server.log"_s, QIODevice::Append);
    mServer.setStandardErrorFile(mFolder + u"server.log"_s, QIODevice::Append);
    StartServer();
    if (mServer.waitForStarted()) mServerPid = mServer.processId();
    // The client starts only once the server listens; a zero pid means the server never started.
    if (mServerPid == 0 || !mNet.WaitListening(Port(), 15000))
        return Fail("the server does not listen; see " + mFolder.toStdString() + "server.log");
    mClient.setStandardOutputFile(mFolder + u"client.log"_s, QIODevice::Append);
    mClient.setStandardErrorFile(mFolder + u"client.log"_s, QIODevice::Append);
    StartClient();
    if (mClient.waitForStarted()) mClientPid = mClient.processId();
    return WaitMounted();
}

bool ServedShare::WaitMounted()
{
    for (int waited = 0; waited < 15000; waited += 50) {
        // Stops early if the client has exited, since then no mount will come.
        if (mClient.state() == QProcess::NotRunning) break;
        // Both checks are needed: for smbnetfs the host and share folder appear below the mount
        // point only once it has reached the server.
        if (IsMountPoint(MountPoint()) && QFileInfo(MountedRoot()).isDir()) return true;
        QThread::msleep(50);
    }
    return Fail("the share does not mount; see " + mFolder.toStdString() + "client.log");
}

void ServedShare::Drop()
{
    // exchange(0) clears each pid as it is taken, so a later Stop or a second Drop cannot kill a
    // reused pid.
    KillTree(mServerPid.exchange(0));
    // -z detaches the mount even while it is busy, as a lost network would leave it.
    Execute(u"fusermount"_s, {u"-uz"_s, MountPoint()});
    // A client left without server or mount would only wait for its timeouts.
    if (const qint64 client = mClientPid.exchange(0); client > 0) ::kill(pid_t(client), SIGKILL);
}

bool ServedShare::Restore()
{
    // Stop clears whatever Drop left behind. The old error is then cleared so that Bring's outcome
    // alone decides error().
    Stop();
    mError.clear();
    return Bring();
}

void ServedShare::Stop()
{
    if (mClient.state() != QProcess::NotRunning) {
        // A plain unmount first lets the client exit on its own before it is killed.
        Execute(u"fusermount"_s, {u"-u"_s, MountPoint()});
        if (!mClient.waitForFinished(5000)) mClient.kill();
        mClient.waitForFinished(3000);
    }
    mClientPid = 0;
    // Detaches lazily whatever is still mounted, for example when the client died without
    // unmounting.
    if (IsMountPoint(MountPoint())) Execute(u"fusermount"_s, {u"-uz"_s, MountPoint()});
    KillTree(mServerPid.exchange(0));
    mServer.waitForFinished(5000);
}

} // namespace velv::test
