#include "mainwindow/EndInfoForm.h"

#include "mainwindow/JobControl.h"
#include "mainwindow/LogPane.h"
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

namespace velv {

namespace {

QTimer* NamedTimer(QObject* parent, const char16_t* name, int ms)
{
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromUtf16(name));
    timer->setInterval(ms);
    timer->setSingleShot(true);
    return timer;
}

} // namespace

TEndInfoForm::TEndInfoForm(TJobControl& jobs, int currentRecIndex, QWidget* parent)
    : QDialog(parent), mJobs(jobs), mCurrentRecIndex(currentRecIndex)
{
    setObjectName(QStringLiteral("EndInfoForm"));
    setWindowTitle(QStringLiteral("Velvane の終了処理"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QLabel(QStringLiteral("Velvaneがデータをバックアップしています..."));
    panel->setObjectName(QStringLiteral("Panel1"));
    layout->addWidget(panel);
    DEVeza1 = new TDEVeza;
    DEVeza1->setObjectName(QStringLiteral("DEVeza1"));
    ConfigureLogPane(DEVeza1, LogPaneKind::CloseTime);
    DEVeza1->OnUserClientTextDraw = [](TDEVeza* pane, int L1, int, int x1, int y1, int x2, int y2) {
        PaintErrorMark(pane, L1, {x1, y1, x2, y2});
    };
    layout->addWidget(DEVeza1, 1);
    StopB = new QPushButton(QStringLiteral("中止(&Z)"));
    StopB->setObjectName(QStringLiteral("StopB"));
    StopB->setToolTip(QStringLiteral("作業を中止します。効きにくい場合はESCｷｰで中止できます。"));
    StopB->setEnabled(false);
    layout->addWidget(StopB, 0, Qt::AlignHCenter);
    connect(StopB, &QPushButton::clicked, this, &TEndInfoForm::StopBClick);
    // Esc must reach Stop even while the pane, which takes keys of its own, has the focus.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setObjectName(QStringLiteral("EscShortcut"));
    connect(esc, &QShortcut::activated, this, &TEndInfoForm::StopBClick);

    StartTimer = NamedTimer(this, u"StartTimer", 1500);
    CloseTimer = NamedTimer(this, u"CloseTimer", 2000);
    ShutdownTimer = NamedTimer(this, u"ShutdownTimer", 2000);
    connect(StartTimer, &QTimer::timeout, this, &TEndInfoForm::StartTimerTimer);
    connect(CloseTimer, &QTimer::timeout, this, &QDialog::accept);

    SizeForWholeLog(parent);
    mJobs.StopF = false;
    mPreviousPane = mJobs.Pane();
    mJobs.SetPane(DEVeza1);
    mFinished = connect(&mJobs, &TJobControl::jobFinished, this, &TEndInfoForm::JobFinished);
    StartTimer->start();
}

void TEndInfoForm::SizeForWholeLog(QWidget* parent)
{
    // A close-time job writes its header and notice, some six lines for each backup with a
    // changed file, and the summary: the window shows all of them, within the screen.
    const int lines = std::clamp(12 + 6 * int(DataRecList.count()), 24, 80);
    const QMargins m = layout()->contentsMargins();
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
    disconnect(mFinished);
    mJobs.SetPane(mPreviousPane);
}

void TEndInfoForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    StopB->setEnabled(true);
    StartTimer->start();
    mJobs.StatusDraw(QStringLiteral("終了時のｺﾋﾟｰを準備しています...\r\n"));
}

void TEndInfoForm::StartTimerTimer()
{
    StartTimer->stop();
    if (mJobs.StopF) {
        StopB->setEnabled(false);
        mJobs.StatusDraw(QStringLiteral("終了時の自動処理は中止されました。\r\n"));
        CloseTimer->start();
        return;
    }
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
    mJobs.JobEndCom(true, false);
    SystemSettings.CloseErrorF = mJobs.Counts.ErrorCount > 0;
    CloseTimer->start();
}

void TEndInfoForm::StopBClick()
{
    mJobs.StopJob();
}

void TEndInfoForm::closeEvent(QCloseEvent* event)
{
    if (mJobs.JobRunningF())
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
    if (event->matches(QKeySequence::SelectAll)) {
        DEVeza1->SelectAll();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace velv
