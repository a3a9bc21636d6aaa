#pragma once
// The close-time window: it waits a moment so the user can still cancel, runs the
// close-time copies with its own log pane and closes itself when they end.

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
    QTimer* ShutdownTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void StartTimerTimer();
    void StopBClick();
    void JobFinished();
    void SizeForWholeLog(QWidget* parent);

    TJobControl& mJobs;
    TDEVeza* mPreviousPane = nullptr;
    int mCurrentRecIndex = 0;
    QMetaObject::Connection mFinished;
};

} // namespace velv
