/*
 * Runs the close-time copies in a small always-on-top dialog. It borrows the job control's log
 * pane slot and gives it back in the destructor. A 1.5 s StartTimer gives the user a moment to
 * press Stop before the job starts. When jobFinished arrives, the form either closes after the 2 s
 * CloseTimer or, if a shutdown was asked for, goes through DecideShutdown. From there it either
 * ends without a shutdown or starts a countdown. The countdown ends in RequestPowerOff, and
 * PowerOffAnswered handles the reply. mShutdown moves from None to Counting to Requested, and
 * Stop, Esc, close and the timers all check it.
 */
#include "mainwindow/EndInfoForm.h"

#include "engine/JobLog.h"
#include "gui/OneShot.h"
#include "mainwindow/JobControl.h"
#include "mainwindow/LogPane.h"
#include "platform/MessageBox.h"
#include "platform/PowerOff.h"
#include "settings/StartUp.h"
#include "settings/SystemSettings.h"
#include "textview/DEVeza.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace velv {

namespace {

const QString kWorkingText = QStringLiteral("Velvaneがデータをバックアップしています...");

// True only when the error count is zero and every run result is Succeeded, so an empty result
// list with no errors counts as success.
bool AllSucceeded(const TJobControl& jobs)
{
    if (jobs.Counts.ErrorCount > 0) return false;
    for (const TBackUpRunResult& r : jobs.RunResults)
        if (r.Outcome != RunOutcome::Succeeded) return false;
    return true;
}

QString NotSwitchedOffText(const QString& reason)
{
    return QStringLiteral("ｺﾋﾟｰは完了しましたが、ｺﾝﾋﾟｭｰﾀをｼｬｯﾄﾀﾞｳﾝできませんでした。\r") + reason;
}

} // namespace

TEndInfoForm::TEndInfoForm(TJobControl& jobs, int currentRecIndex, QWidget* parent)
    : QDialog(parent), mJobs(jobs), mCurrentRecIndex(currentRecIndex)
{
    setObjectName(QStringLiteral("EndInfoForm"));
    setWindowTitle(QStringLiteral("Velvane の終了処理"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QLabel(kWorkingText);
    panel->setObjectName(QStringLiteral("Panel1"));
    layout->addWidget(panel);
    DEVeza1 = new TDEVeza;
    DEVeza1->setObjectName(QStringLiteral("DEVeza1"));
    ConfigureLogPane(DEVeza1, LogPaneKind::CloseTime);
    // Each drawn line of the pane gets PaintErrorMark, with the line index and the line's
    // rectangle.
    DEVeza1->OnUserClientTextDraw = [](TDEVeza* pane, int L1, int, int x1, int y1, int x2, int y2) {
        PaintErrorMark(pane, L1, {x1, y1, x2, y2});
    };
    layout->addWidget(DEVeza1, 1);
    StopB = new QPushButton(QStringLiteral("中止(&Z)"));
    StopB->setObjectName(QStringLiteral("StopB"));
    StopB->setToolTip(QStringLiteral("作業を中止します。効きにくい場合はESCｷｰで中止できます。"));
    // Enabled only in showEvent, so Stop cannot act before the window is on screen.
    StopB->setEnabled(false);
    layout->addWidget(StopB, 0, Qt::AlignHCenter);
    connect(StopB, &QPushButton::clicked, this, &TEndInfoForm::StopBClick);
    // Esc must reach Stop even while the pane, which takes keys of its own, has the focus.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setObjectName(QStringLiteral("EscShortcut"));
    connect(esc, &QShortcut::activated, this, &TEndInfoForm::StopBClick);

    StartTimer = OneShot(this, QStringLiteral("StartTimer"), 1500);
    CloseTimer = OneShot(this, QStringLiteral("CloseTimer"), 2000);
    // The whole countdown is a single timer that fires once. CountdownTimer, made repeating below,
    // only refreshes the label each second.
    ShutdownTimer = OneShot(this, QStringLiteral("ShutdownTimer"), kShutdownDelaySeconds * 1000);
    CountdownTimer = OneShot(this, QStringLiteral("CountdownTimer"), 1000);
    CountdownTimer->setSingleShot(false);
    connect(StartTimer, &QTimer::timeout, this, &TEndInfoForm::StartTimerTimer);
    connect(CloseTimer, &QTimer::timeout, this, &QDialog::accept);
    connect(ShutdownTimer, &QTimer::timeout, this, &TEndInfoForm::ShutdownTimerTimer);
    connect(CountdownTimer, &QTimer::timeout, this, [this] {
        // The label never shows 0. Starting from 3 it shows 2, then 1, then 1 again until
        // ShutdownTimer fires.
        mSecondsLeft = std::max(1, mSecondsLeft - 1);
        ShowCountdown();
    });

    SizeForWholeLog(parent);
    // Cleared so that a stop left over from earlier does not cancel this close-time run.
    mJobs.StopF = false;
    // The previous pane is kept so the destructor can put it back, and the job writes to this
    // form's pane in the meantime.
    mPreviousPane = mJobs.Pane();
    mJobs.SetPane(DEVeza1);
    // The connection is stored so the destructor can cut it before mJobs outlives the form.
    mFinished = connect(&mJobs, &TJobControl::jobFinished, this, &TEndInfoForm::JobFinished);
    StartTimer->start();
}

void TEndInfoForm::SizeForWholeLog(QWidget* parent)
{
    // A close-time job writes its header and notice, some six lines for each backup with a
    // changed file, and the summary: the window shows all of them, within the screen.
    const int lines = std::clamp(12 + 6 * int(DataRecList.count()), 24, 80);
    const QMargins m = layout()->contentsMargins();
    // The pane's frame, top margin and ruler, added to the line heights, give the pane the height
    // needed for `lines` full lines.
    const int frame = 2 * DEVeza1->frameWidth() + DEVeza1->TopMargin() + DEVeza1->RulerHeight();
    int h = m.top() + m.bottom() + 2 * layout()->spacing() +
            findChild<QLabel*>(QStringLiteral("Panel1"))->sizeHint().height() +
            StopB->sizeHint().height() + frame + lines * DEVeza1->LineHeight();
    if (const QScreen* s = parent ? parent->screen() : screen())
        h = std::min(h, s->availableGeometry().height() * 9 / 10);
    resize(parent ? parent->width() : width(), h);
}

TEndInfoForm::~TEndInfoForm()
{
    // Closed from outside (the session ends) before the shutdown was decided.
    FinishLog();
    // Disconnected before the pane is handed back, so a late jobFinished cannot reach a
    // half-destroyed form.
    disconnect(mFinished);
    mJobs.SetPane(mPreviousPane);
}

void TEndInfoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    StopB->setEnabled(true);
    // Restarted here so the 1.5 s delay counts from when the window appears, not from
    // construction.
    StartTimer->start();
    mJobs.StatusDraw(QStringLiteral("終了時のｺﾋﾟｰを準備しています...\r\n"));
}

void TEndInfoForm::StartTimerTimer()
{
    StartTimer->stop();
    // If StopF is already set when the delay ends, no job starts and the window closes after
    // CloseTimer.
    if (mJobs.StopF) {
        StopB->setEnabled(false);
        mJobs.StatusDraw(QStringLiteral("終了時の自動処理は中止されました。\r\n"));
        if (SystemSettings.ShutdownAfterF)
            mJobs.StatusDraw(QStringLiteral("ｼｬｯﾄﾀﾞｳﾝは取り消されました。"));
        CloseTimer->start();
        return;
    }
    // Starts only when no job is running, passing the close state and the record index given to
    // the constructor.
    if (!mJobs.JobRunningF()) mJobs.StartJob(TbackUpState::stClose, true, false, mCurrentRecIndex);
}

void TEndInfoForm::JobFinished()
{
    // The window closes by itself in a moment: what went wrong is said in one line each.
    for (const TBackUpRunResult& r : std::as_const(mJobs.RunResults))
        if (r.Outcome != RunOutcome::Succeeded)
            mJobs.StatusDraw(
                r.Name + QStringLiteral(": ") + OutcomeText(r.Outcome) +
                (r.Errors > 0 ? QStringLiteral(" (ｴﾗｰ %1件)").arg(r.Errors) : QString()));
    // The error flag is stored whatever path follows.
    SystemSettings.CloseErrorF = mJobs.Counts.ErrorCount > 0;
    // A session that is ending switches the machine off or not by itself.
    if (!SystemSettings.ShutdownAfterF || EndSessionF) {
        mJobs.JobEndCom(true, false);
        CloseTimer->start();
        return;
    }
    // With a shutdown pending, the summary is written here, and mLogPending defers saving the log
    // until the shutdown outcome line is in it too (see FinishLog).
    for (const QString& line : JobSummaryLines(mJobs.StopF, false, mJobs.Counts))
        mJobs.StatusDraw(line);
    mLogPending = true;
    DecideShutdown();
}

void TEndInfoForm::DecideShutdown()
{
    // The checks run in this order: stop first (no message box), then any failed copy, then a
    // refusal from PowerOffRefusal. Only when all three pass does the countdown start.
    if (mJobs.StopF) {
        EndWithoutShutdown(QStringLiteral("終了時のｺﾋﾟｰが中止されたため、ｼｬｯﾄﾀﾞｳﾝしませんでした。"),
                           {});
        return;
    }
    // Whoever left the machine to switch itself off finds it still on: the box waits for
    // them in front of the log.
    if (!AllSucceeded(mJobs)) {
        const QString line =
            QStringLiteral("終了時のｺﾋﾟｰでｴﾗｰが発生したため、ｼｬｯﾄﾀﾞｳﾝしませんでした。");
        EndWithoutShutdown(line, line + u"\rﾛｸﾞを確認してください。");
        return;
    }
    const QString refusal = PowerOffRefusal();
    if (!refusal.isEmpty()) {
        EndWithoutShutdown(QStringLiteral("Error:ｼｬｯﾄﾀﾞｳﾝできません(%1)。").arg(refusal),
                           NotSwitchedOffText(refusal));
        return;
    }
    BeginCountdown();
}

void TEndInfoForm::EndWithoutShutdown(const QString& line, const QString& box)
{
    // Resetting to None first makes later Stop and close events take their normal paths.
    mShutdown = Shutdown::None;
    mJobs.StatusDraw(line);
    FinishLog();
    // Replaces any countdown text on the panel.
    findChild<QLabel*>(QStringLiteral("Panel1"))->setText(kWorkingText);
    StopB->setEnabled(false);
    // An empty `box` means the log line is enough and no message box is shown.
    if (!box.isEmpty()) InfoBox(box);
    CloseTimer->start();
}

void TEndInfoForm::BeginCountdown()
{
    // Counting is the state that Stop, Esc and closeEvent check in order to cancel the shutdown.
    mShutdown = Shutdown::Counting;
    mSecondsLeft = kShutdownDelaySeconds;
    mJobs.StatusDraw(QStringLiteral("%1秒後にｺﾝﾋﾟｭｰﾀをｼｬｯﾄﾀﾞｳﾝします。").arg(mSecondsLeft));
    ShowCountdown();
    StopB->setEnabled(true);
    // Focus on Stop lets Enter or Space cancel the shutdown right away.
    StopB->setFocus();
    ShutdownTimer->start();
    CountdownTimer->start();
}

void TEndInfoForm::ShowCountdown()
{
    findChild<QLabel*>(QStringLiteral("Panel1"))
        ->setText(QStringLiteral("あと%1秒でｺﾝﾋﾟｭｰﾀをｼｬｯﾄﾀﾞｳﾝします。"
                                 "取り消すには[中止]を押してください。")
                      .arg(mSecondsLeft));
}

void TEndInfoForm::CancelShutdown()
{
    ShutdownTimer->stop();
    CountdownTimer->stop();
    EndWithoutShutdown(QStringLiteral("ｼｬｯﾄﾀﾞｳﾝは取り消されました。"), {});
}

void TEndInfoForm::ShutdownTimerTimer()
{
    ShutdownTimer->stop();
    CountdownTimer->stop();
    // Returns unless still counting, so a cancel that came first wins over the timeout.
    if (mShutdown != Shutdown::Counting) return;
    // In the Requested state closeEvent ignores close attempts and Stop stays disabled while the
    // system answers.
    mShutdown = Shutdown::Requested;
    StopB->setEnabled(false);
    findChild<QLabel*>(QStringLiteral("Panel1"))
        ->setText(QStringLiteral("ｺﾝﾋﾟｭｰﾀをｼｬｯﾄﾀﾞｳﾝしています..."));
    mJobs.StatusDraw(QStringLiteral("ｼｬｯﾄﾀﾞｳﾝします。"));
    RequestPowerOff(this, [this](const QString& failure) { PowerOffAnswered(failure); });
}

void TEndInfoForm::PowerOffAnswered(const QString& failure)
{
    // An empty failure text means the power-off was accepted.
    if (failure.isEmpty()) {
        // The program ends now, as after any close-time copy; the session's end follows.
        FinishLog();
        accept();
        return;
    }
    EndWithoutShutdown(QStringLiteral("Error:ｼｬｯﾄﾀﾞｳﾝできませんでした(%1)。").arg(failure),
                       NotSwitchedOffText(failure));
}

void TEndInfoForm::FinishLog()
{
    // std::exchange makes the save happen at most once per pending log, whether it comes from
    // here, from the shutdown paths or from the destructor.
    if (!std::exchange(mLogPending, false)) return;
    mJobs.SaveLogList();
    DEVeza1->viewport()->update();
}

void TEndInfoForm::StopBClick()
{
    // During the countdown Stop cancels only the shutdown. At any other time it stops the job.
    if (mShutdown == Shutdown::Counting) {
        CancelShutdown();
        return;
    }
    mJobs.StopJob();
}

void TEndInfoForm::closeEvent(QCloseEvent* event)
{
    // Closing the window during the countdown is one more way to say no.
    if (mShutdown == Shutdown::Counting) CancelShutdown();
    // The window cannot be closed while a copy runs or after the power-off has been requested.
    if (mJobs.JobRunningF() || mShutdown == Shutdown::Requested)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TEndInfoForm::keyPressEvent(QKeyEvent* event)
{
    // Never the dialog's own Esc: that would close the window under a running copy.
    if (event->key() == Qt::Key_Escape) {
        StopBClick();
        return;
    }
    // Select-all is routed to the log pane.
    if (event->matches(QKeySequence::SelectAll)) {
        DEVeza1->SelectAll();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace velv
