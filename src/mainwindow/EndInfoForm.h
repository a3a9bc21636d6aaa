#pragma once
// The close-time window: it waits a moment so the user can still cancel, runs the
// close-time copies with its own log pane and closes itself when they end. When the user
// asked for it, it then switches the machine off, after a countdown anyone passing by can
// stop, and only when every copy went well: a copy that failed or was stopped needs a
// person to look at it.

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace velv {

class TDEVeza;
class TJobControl;

class TEndInfoForm : public QDialog
{
    Q_OBJECT
public:
    TEndInfoForm(TJobControl& jobs, int currentRecIndex, QWidget* parent = nullptr);
    ~TEndInfoForm() override;

    TDEVeza* DEVeza1 = nullptr;
    QPushButton* StopB = nullptr;
    QTimer* StartTimer = nullptr;
    QTimer* CloseTimer = nullptr;
    // Fires when the countdown to the shutdown ends; CountdownTimer ticks each second.
    QTimer* ShutdownTimer = nullptr;
    QTimer* CountdownTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void StartTimerTimer();
    void StopBClick();
    void JobFinished();
    // After the copies when a shutdown was asked for: the countdown, or why there is none.
    void DecideShutdown();
    void EndWithoutShutdown(const QString& line, const QString& box);
    void BeginCountdown();
    void ShowCountdown();
    void CancelShutdown();
    void ShutdownTimerTimer();
    void PowerOffAnswered(const QString& failure);
    // Writes the job's log once the lines about the shutdown are in it.
    void FinishLog();
    void SizeForWholeLog(QWidget* parent);

    TJobControl& mJobs;
    TDEVeza* mPreviousPane = nullptr;
    int mCurrentRecIndex = 0;
    enum class Shutdown { None, Counting, Requested } mShutdown = Shutdown::None;
    int mSecondsLeft = 0;
    bool mLogPending = false;
    QMetaObject::Connection mFinished;
};

} // namespace velv
