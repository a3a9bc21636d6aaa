#pragma once
// One running instance per user and settings folder. The first start holds a lock file
// and listens on a local socket that only this user can reach; a later start connects,
// hands over its "/t" flag and first argument, and ends.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace velv {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Primary, HandedOver, OtherRunningSilent };

    explicit SingleInstance(const QString& settingsDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands `firstArgument` to the one that runs.
    Outcome acquire(bool taskMode, const QString& firstArgument);

    static QString serverName(const QString& settingsDir);

signals:
    void handOverReceived(bool taskMode, const QString& argument);

private:
    void readHandOver(class QLocalSocket* socket);
    bool sendHandOver(bool taskMode, const QString& firstArgument);

    QString mName;
    QString mLockPath;
    std::unique_ptr<QLockFile> mLock;
    QLocalServer mServer;
};

} // namespace velv
