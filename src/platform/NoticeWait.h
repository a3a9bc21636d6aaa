#pragma once
// A notice outlives the run that sent it, but a notification server reports its action only
// to the sender, over the sender's own connection. So a scheduled run whose notice offers an
// action stays, without its window, while that notice is shown, and passes the action on.

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace velv {

class TNoticeWait : public QObject
{
    Q_OBJECT
public:
    // Listens from here on: an answer given before the wait begins is kept.
    explicit TNoticeWait(QObject* parent = nullptr);

    // Waits while one of `ids` is shown: answers the action the user chose on one of them,
    // empty once all are closed, when the bus goes, Stop() is called or `limitMs` passed.
    QString WaitForAction(const QList<uint>& ids, int limitMs);

public slots:
    void Stop();

private slots:
    void OnActionInvoked(uint id, const QString& key);
    void OnClosed(uint id, uint reason);

signals:
    void changed();

private:
    QSet<uint> mClosed;
    QList<QPair<uint, QString>> mActions;
    bool mStopped = false;
};

} // namespace velv
