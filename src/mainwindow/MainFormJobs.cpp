// The main window's jobs: commands that start them, locking and unlocking the window, the
// log pane with its colours, links and error search, the start-up and scheduled-task copies
// and the close-time copy.

#include "engine/JobLog.h"
#include "gui/OneShot.h"
#include "mainwindow/BackUpListView.h"
#include "mainwindow/EndInfoForm.h"
#include "mainwindow/FileListActions.h"
#include "mainwindow/JobControl.h"
#include "mainwindow/LogPane.h"
#include "mainwindow/MainForm.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/StandardFolders.h"
#include "settings/StartUp.h"
#include "settings/SystemSettings.h"
#include "text/JUStrings.h"
#include "textview/DEVeza.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QSessionManager>
#include <QShortcut>
#include <QTimer>
#include <utility>

namespace velv {

namespace {

const QString kErrorMark = QStringLiteral("Error:");

// "velvane.wait": which of the waits before and after an unattended copy were kept.
Q_LOGGING_CATEGORY(lcWait, "velvane.wait", QtWarningMsg)

// An unattended run without a display has nobody to press Stop during the waits.
bool SkipWaits()
{
    return TaskModeF && NoWatcherF;
}

} // namespace

void TVelvMainForm::SetUpJobs()
{
    mJobs =
        new TJobControl({[this](int i, const TFileEntry& e, const QString& p) { Additem(i, e, p); },
                         [this](int i, bool all) { ClearFileList(i, all); }},
                        this);
    mJobs->SetPane(DEVeza1);
    mJobs->SetProgressBar(ProgressBar1);
    mJobs->SetProgressLabel(ProgressLabel);
    // Every job, the close-time window's included, locks and unlocks the window here.
    connect(mJobs, &TJobControl::jobStarted, this, &TVelvMainForm::JobStartCom);
    connect(mJobs, &TJobControl::jobFinished, this, &TVelvMainForm::JobDone);
    BackUpList->SetJobs(mJobs);

    AppAutoExecTimer = OneShot(this, QStringLiteral("AppAutoExecTimer"), 2000);
    CloseWaitTimer = OneShot(this, QStringLiteral("CloseWaitTimer"), 3000);
    ProgresBarResetTimer = OneShot(this, QStringLiteral("ProgresBarResetTimer"), 2000);
    connect(AppAutoExecTimer, &QTimer::timeout, this, [this] {
        AppAutoExecTimer->setInterval(2000);
        AppOpenAutoExec(TaskModeF || !SystemSettings.StartVisible, true);
    });
    connect(CloseWaitTimer, &QTimer::timeout, this, [this] {
        mCloseRequested = true;
        close();
    });
    connect(ProgresBarResetTimer, &QTimer::timeout, this, [this] { ProgressBar1->setValue(0); });
    connect(this, &TVelvMainForm::taskModeRequested, this,
            [this](bool afterClose) { AppOpenAutoExec(afterClose, false); });

    SetUpLogPane();
    addAction(action(QStringLiteral("EditAllCopyAction")));
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setObjectName(QStringLiteral("EscShortcut"));
    connect(esc, &QShortcut::activated, this, [this] {
        if (editf) return; // the rename box takes its own Esc
        if (JobRunningF() || AppAutoExecTimer->isActive()) StopJob();
    });
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TVelvMainForm::SessionEnd);
}

// ---- Commands ----------------------------------------------------------------------------

void TVelvMainForm::StartCopy(TbackUpState all, TbackUpState one)
{
    AllModeF ? StartJob(all, true, true) : StartJob(one, false, false);
}

void TVelvMainForm::OptionCopy1Command()
{
    if (AllModeF)
        StartJob(TbackUpState::stAllManualSyccopy, true, true);
    else
        OptionCopyAction(1);
}

void TVelvMainForm::OpenExplolerCommand()
{
    if (DEVeza1->hasFocus())
        OpenLinkOfCaretLine();
    else
        mFileActions->OpenExplolerAction();
}

void TVelvMainForm::EditAllCopyCommand()
{
    DEVeza1->setFocus();
    DEVeza1->SelectAll();
    DEVeza1->TxtCopy();
}

void TVelvMainForm::OpenFolder(const QString& folder)
{
    ShowFolderReported(folder.isEmpty() ? QDir::homePath() : folder);
}

// ---- Starting and ending jobs ----------------------------------------------------------

bool TVelvMainForm::JobRunningF() const
{
    return mJobs && mJobs->JobRunningF();
}

int TVelvMainForm::ErrorCount() const
{
    return mJobs ? mJobs->Counts.ErrorCount : 0;
}

void TVelvMainForm::StartJob(TbackUpState State, bool allF, bool allmodeF)
{
    if (mJobs->JobRunningF()) return;
    mJobs->StartJob(State, allF, allmodeF, CurrentRecIndex, SycCopyParam, DeleteFolderParam);
}

void TVelvMainForm::JobStartCom()
{
    TrayEnable(Ttrayopenmode::disable);
    EnableMainActions(false);
    DEVeza1->SetColor(LogPaneColor());
    ProgresBarResetTimer->stop();
    action(QStringLiteral("StopAction"))->setEnabled(true);
}

void TVelvMainForm::JobEndCom(bool MessShowF, bool MentemodeF, bool enableONF)
{
    action(QStringLiteral("StopAction"))->setEnabled(false);
    EnableMainActions(enableONF);
    mJobs->JobEndCom(MessShowF, MentemodeF);
    // Output goes in at the end, so the error search starts from there.
    DEVeza1->SetEnd();
    // A stopped job did not get where its bar shows: the bar empties at once.
    if (mJobs->StopF)
        ProgressBar1->setValue(0);
    else
        ProgresBarResetTimer->start();
    if (enableONF) {
        TrayEnable(isVisible() ? Ttrayopenmode::Normal : Ttrayopenmode::jyotyu);
        BackUpList->setFocus();
    }
}

void TVelvMainForm::JobDone()
{
    // The close-time window ends its own job.
    if (mEndInfoOpen) {
        action(QStringLiteral("StopAction"))->setEnabled(false);
        return;
    }
    if (const auto afterJob = std::exchange(mAfterJob, nullptr)) afterJob();
    if (TaskModeF) {
        mTaskFailures += mJobs->UnusableFolders;
        mTaskErrors = mTaskErrors || ErrorCount() > 0 || mJobs->StopF;
        for (const TBackUpRunResult& r : std::as_const(mJobs->RunResults))
            mTaskStatus = std::max(mTaskStatus, ExitStatusOf(r.Outcome));
    }
    JobEndCom(true, std::exchange(mMenteJob, false), true);
    if (ErrorCount() == 0 && !mJobs->StopF) UpdateWindowCaption(CurrentRecIndex);
    ShowOutcomes();
    DropVanishedFiles(CurrentRecIndex);
    updateFileList(CurrentRecIndex, sorttype);
    // An unattended run ends once its copy has: the close refused while it ran is asked again.
    if (mCloseRequested && TaskModeF) QTimer::singleShot(0, this, &QWidget::close);
}

void TVelvMainForm::StopJob()
{
    mJobs->StopJob();
    action(QStringLiteral("StopAction"))->setEnabled(false);
}

// ---- Start-up and scheduled-task copies -------------------------------------------------

void TVelvMainForm::FirstShowJobs()
{
    // A note left for the users of this installation (absent: nothing is shown).
    mJobs->PaneFile(SettingsDir + QStringLiteral("openmessage.txt"));
    if (SystemSettings.CloseErrorF) {
        mJobs->PaneText(QStringLiteral("前回のﾊﾞｯｸｱｯﾌﾟでｴﾗｰが発生しました。\r\n"
                                       "ﾛｸﾞの記録を参照ください。"));
        AppAutoExecTimer->setInterval(3000);
    } else {
        mJobs->StatusDraw(QStringLiteral("Velvane 起動"));
    }
    SystemSettings.CloseErrorF = false;
    ReportDiedRun();
    if (isVisible() && !TaskModeF) ShowUnseenLog();
    CheckOverdue();
}

bool TVelvMainForm::FirstShowAutoExec()
{
    if (!SystemSettings.AppOpenAutoExecF && !TaskModeF) return false;
    EnableMainActions(false);
    action(QStringLiteral("StopAction"))->setEnabled(true);
    mJobs->StopF = false;
    mJobs->StatusDraw(QStringLiteral("起動時のｺﾋﾟｰを準備しています..."));
    if (SkipWaits()) AppAutoExecTimer->setInterval(0);
    qCDebug(lcWait) << "start wait" << AppAutoExecTimer->interval();
    AppAutoExecTimer->start();
    return true;
}

void TVelvMainForm::AppOpenAutoExec(bool AfterCloseF, bool AutoOpenF)
{
    Q_UNUSED(AutoOpenF);
    if (TaskModeF && (mJobs->JobRunningF() || QApplication::activeModalWidget())) {
        const QString line = QStringLiteral("Error:ｽｹｼﾞｭｰﾙされたﾀｽｸの実行が中止されました。");
        mJobs->StatusDraw(line);
        mJobs->AddError();
        mTaskFailures.append(line); // nothing of the task ran
        return;
    }
    if (!TaskModeF && mJobs->StopF) {
        mJobs->StatusDraw(QStringLiteral("起動時の自動処理は中止されました。"));
        action(QStringLiteral("StopAction"))->setEnabled(false);
        EnableMainActions(true);
        return;
    }
    StartJob(TaskModeF ? TbackUpState::stTask : TbackUpState::stOpen, true, false);
    if (AfterCloseF && SkipWaits()) {
        // Closes as soon as the job and its log are written (see JobDone).
        qCDebug(lcWait) << "close wait" << 0;
        mCloseRequested = true;
        if (!mJobs->JobRunningF()) QTimer::singleShot(0, this, &QWidget::close);
    } else if (AfterCloseF) {
        qCDebug(lcWait) << "close wait" << CloseWaitTimer->interval();
        CloseWaitTimer->start();
    } else
        TaskModeF = false;
}

// ---- Close ------------------------------------------------------------------------------

void TVelvMainForm::RunCloseTimeCopy()
{
    mEndInfoOpen = true;
    try {
        TEndInfoForm form(*mJobs, CurrentRecIndex, this);
        form.exec();
    } catch (...) {
        InfoBox(QStringLiteral("Error:MA002_endjob"));
    }
    mEndInfoOpen = false;
}

// ---- The log pane -----------------------------------------------------------------------

void TVelvMainForm::SetUpLogPane()
{
    ConfigureLogPane(DEVeza1, LogPaneKind::Main);
    DEVeza1->FindInit(kErrorMark);
    DEVeza1->OnFind = [](TDEVeza*, const QString& str, const QString& what, int, int& x, int&) {
        x = int(str.indexOf(what)) + 1;
    };
    DEVeza1->OnFindNoHit = [](TDEVeza*, const QString&) {
        InfoBox(QStringLiteral("見つかりませんでした。"));
    };
    // The caret shows only while the pane has the focus, which an inactive window never
    // gives it: the found line is selected from its mark on, so the stop is always seen.
    DEVeza1->OnFindHit = [](TDEVeza* pane, const QString&, int x, int y, int, int) {
        const int end = int(StripLineMarks(pane->axLines(y)).size());
        pane->SetSelLine(end, y, x, y);
    };
    DEVeza1->OnManualStartDrag = [](TDEVeza*, const QString&, bool& canDrag) { canDrag = false; };
    DEVeza1->OnUserClientTextDraw = [](TDEVeza* pane, int L1, int, int x1, int y1, int x2, int y2) {
        PaintLogLine(pane, L1, {x1, y1, x2, y2});
    };
    DEVeza1->OnDblClick = [this](TDEVeza*) { OpenLinkOfCaretLine(); };
}

QString TVelvMainForm::LinkOfLine(TDEVeza* pane, int line, qsizetype* startInLine,
                                  qsizetype* lengthInLine)
{
    // A link may run across wrapped display lines: look at the whole paragraph.
    const int top = pane->GetWrapTopIndex(line);
    const QString paragraph = pane->GetNonWrapStr(line);
    const LogLink link = FindLogLink(paragraph);
    if (link.length <= 0) return {};
    qsizetype offset = 0;
    for (int k = top; k < line; ++k)
        offset += StripLineMarks(pane->axLines(k)).size();
    const qsizetype ownLength = StripLineMarks(pane->axLines(line)).size();
    const qsizetype from = std::max(link.start, offset);
    const qsizetype to = std::min(link.start + link.length, offset + ownLength);
    if (startInLine && lengthInLine) {
        *startInLine = from - offset;
        *lengthInLine = std::max<qsizetype>(0, to - from);
    }
    return paragraph.mid(link.start, link.length);
}

void TVelvMainForm::PaintLogLine(TDEVeza* pane, int line, const PaintBand& band)
{
    if (line < 0 || line >= pane->axLinesCount()) return;
    PaintErrorMark(pane, line, band);
    qsizetype start = 0;
    qsizetype length = 0;
    if (!LinkOfLine(pane, line, &start, &length).isEmpty() && length > 0)
        pane->SetTxtColor2(int(start), line, int(length), Qt::blue, pane->Color(), true, band.left,
                           band.top, band.right, band.bottom);
}

void TVelvMainForm::OpenLinkOfCaretLine()
{
    OpenFolder(LinkOfLine(DEVeza1, DEVeza1->CurposY(), nullptr, nullptr));
}

void TVelvMainForm::FindErr()
{
    // No FindInit here: after "no hit" the next search must go round to the last line.
    DEVeza1->FindUP();
    DEVeza1->setFocus();
}

} // namespace velv
