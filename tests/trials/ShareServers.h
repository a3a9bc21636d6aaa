#pragma once
// Real file servers for the share trials: sshd seen through sshfs, and smbd seen through
// smbnetfs. Each runs in a network namespace of its own, so that trials running side by
// side each have their own 127.0.0.1 and never meet on a port. The share is mounted for
// the object's lifetime; Drop() fails it as a network does (server killed, mount detached)
// and Restore() brings both back.

#include <QProcess>
#include <QString>
#include <atomic>
#include <memory>
#include <string>

namespace velv::test {

enum class ShareKind { Ssh, Smb };

// A shell that holds a network namespace with its loopback up, for as long as it lives.
class NetNamespace
{
public:
    NetNamespace();
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    bool ready() const { return mReady; }
    // Starts `program` inside the namespace; it is killed should this process die first.
    void Start(QProcess& process, const QString& program, const QStringList& args) const;
    // Waits until something listens on 127.0.0.1:`port` inside the namespace.
    bool WaitListening(int port, int timeoutMs) const;

private:
    QProcess mHolder;
    bool mReady = false;
};

class ServedShare
{
public:
    // Starts the server and mounts its share below `folder` (a fresh temporary folder).
    static std::unique_ptr<ServedShare> Make(ShareKind kind, const QString& folder);
    virtual ~ServedShare();
    ServedShare(const ServedShare&) = delete;
    ServedShare& operator=(const ServedShare&) = delete;

    // Empty when the share is up; otherwise why it could not be had (a skip reason).
    const std::string& error() const { return mError; }
    // The folder the server exports, read and written by the trial directly: the truth of
    // what reached the share, whether or not it is mounted.
    QString ServerRoot() const { return mFolder + u"export/"; }
    // Where the job sees the share.
    virtual QString MountedRoot() const = 0;
    QString MountPoint() const { return mFolder + u"mnt/"; }

    // Kills the server and its sessions and detaches the mount; safe from another thread.
    void Drop();
    bool Restore();

protected:
    explicit ServedShare(const QString& folder) : mFolder(folder) {}
    bool Bring();
    virtual bool Configure() = 0;
    virtual void StartServer() = 0;
    virtual int Port() const = 0;
    virtual void StartClient() = 0;
    bool Fail(const std::string& why);

    QString mFolder;
    NetNamespace mNet;
    QProcess mServer, mClient;
    std::string mError;

private:
    void Stop();
    bool WaitMounted();

    std::atomic<qint64> mServerPid{0}, mClientPid{0};
};

} // namespace velv::test
