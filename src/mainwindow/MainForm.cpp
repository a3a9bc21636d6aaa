#include "mainwindow/MainForm.h"

#include "dialogs/PropatyForm.h"
#include "engine/FileOps.h"
#include "gui/Help.h"
#include "gui/ImageList.h"
#include "gui/ModalForm.h"
#include "gui/PlainText.h"
#include "gui/TrayAvailability.h"
#include "mainwindow/BackUpListView.h"
#include "mainwindow/BackUpTabBar.h"
#include "mainwindow/CommandLayout.h"
#include "mainwindow/FileListActions.h"
#include "mainwindow/JobControl.h"
#include "platform/MessageBox.h"
#include "platform/ScreenScale.h"
#include "platform/StandardFolders.h"
#include "settings/BackUpOutcome.h"
#include "settings/StartUp.h"
#include "textview/DEVeza.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

namespace velv {

namespace {

const QString kTitle = QStringLiteral("Velvane");
const QString kFirstTabCaption = QStringLiteral("BackUpList1");
const QString kNewBackUpBase = QStringLiteral("BackUpList");
// The panes of the first start, at 96 DPI, and the least the list keeps.
constexpr int kListPaneHeight = 380;
constexpr int kLogPaneHeight = 220;
constexpr int kFirstWindowHeight = 700;
constexpr int kListPaneMinimum = 175;
// In thousandths: the list always keeps a part of its own.
constexpr int kMaxLogShare = 900;

} // namespace

TVelvMainForm::TVelvMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("VelvMainForm"));
    setWindowTitle(kTitle);
    setWindowIcon(VelvIcon(QStringLiteral("velvane")));
    setGeometry(SystemSettings.WindowLeft, SystemSettings.WindowTop, SystemSettings.WindowWidth,
                SystemSettings.WindowHeight);

    TabSeetDragTimer = new QTimer(this);
    TabSeetDragTimer->setObjectName(QStringLiteral("TabSeetDragTimer"));
    TabSeetDragTimer->setInterval(200);
    connect(TabSeetDragTimer, &QTimer::timeout, this, &TVelvMainForm::TabSeetDragTimerTimer);

    mCommands = std::make_unique<TCommandLayout>(this);
    mCommands->CreateMenus(this);
    BackUPButtonBar = mCommands->CreateToolBars(this, this);
    CreateCentralWidgets();
    CreateTray();
    SetUpJobs();
    SetUpOutcomes();
    SetUpDrives();
    // What a run leaves in the backups (its date, the files it listed) is kept like a
    // commit: after the window's own handling of the job's end.
    connect(mJobs, &TJobControl::jobFinished, this, &TVelvMainForm::SaveCommitted);
    mCommands->ConnectCommands(*this);
    connect(action(QStringLiteral("ALLBackUpAction")), &QAction::toggled, this,
            [this](bool checked) {
                UpdateWindowCaption(CurrentRecIndex);
                AllModeF = checked;
                UpdateCopyButtons(CurrentRecIndex);
                UpdateWindowCaption(CurrentRecIndex);
            });
    // A scheduled task ends the program with the close that follows its copy.
    if (TaskModeF) QuitRequestedF = true;

    if (CurrentRecIndex < 0 && DataRecList.count() > 0) CurrentRecIndex = 0;
    BuildTabs();
    if (!SystemSettings.SetupDoneF) FitColumnsOfTheFirstWindow();
    RestoreWindowLayout();
    action(QStringLiteral("ALLBackUpAction"))->setChecked(AllModeF);
    EnableMainActions(false);
    HotKeySet();
    DeleteImageSet();
    // Both take effect from the next start: the item shows as the flag was read.
    action(QStringLiteral("HelpBlockAcAction"))->setVisible(SystemSettings.HelpBlockMenuF);
    if (SystemSettings.StartCount > 100) SystemSettings.HelpBlockMenuF = false;
    TrayEnable(SystemSettings.StartVisible ? Ttrayopenmode::Normal : Ttrayopenmode::jyotyu);
}

TVelvMainForm::~TVelvMainForm()
{
    // The widgets go after the command layout: nothing they send on the way may reach it.
    BackUpList->disconnect(this);
    TabControl1->disconnect(this);
}

QAction* TVelvMainForm::action(const QString& objectName) const
{
    return mCommands->action(objectName);
}

// --- Construction ----------------------------------------------------------------------

void TVelvMainForm::CreateCentralWidgets()
{
    auto* upper = new QWidget;
    upper->setObjectName(QStringLiteral("TabPanel"));
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(4, 2, 4, 0);
    upperLayout->setSpacing(2);

    auto* sub = new QWidget;
    sub->setObjectName(QStringLiteral("SubPanel"));
    auto* subLayout = new QHBoxLayout(sub);
    subLayout->setContentsMargins(2, 0, ScaleX(10), 0);
    EndBackUpImage = new QLabel;
    EndBackUpImage->setObjectName(QStringLiteral("EndBackUpImage"));
    EndBackUpImage->setFixedSize(ScaleX(16), ScaleX(16));
    TagetDirLabel = new QLabel;
    TagetDirLabel->setObjectName(QStringLiteral("TagetDirLabel"));
    ShowPlainText(TagetDirLabel);
    AddListChk = new QCheckBox(QStringLiteral("開いたｱｲﾃﾑを上位に移動(&A)"));
    AddListChk->setObjectName(QStringLiteral("AddListChk"));
    AddListChk->setChecked(true);
    connect(AddListChk, &QCheckBox::toggled, this, [this](bool on) { AddlistF = on; });
    subLayout->addWidget(EndBackUpImage);
    subLayout->addWidget(TagetDirLabel, 1);
    subLayout->addWidget(AddListChk); // kept at the right edge by the layout
    upperLayout->addWidget(sub);

    TabControl1 = new TBackUpTabBar;
    TabControl1->OnDownKey = [this] {
        if (BackUpList->topLevelItemCount() == 0) return false;
        BackUpList->setFocus();
        return true;
    };
    connect(TabControl1, &TBackUpTabBar::tabDropped, this, &TVelvMainForm::TabControl1DragDrop);
    connect(TabControl1, &QTabBar::currentChanged, this,
            [this](int) { TabSeetDragTimer->start(); });
    connect(TabControl1, &QTabBar::customContextMenuRequested, this,
            [this](const QPoint& p) { mCommands->TabMenu()->popup(TabControl1->mapToGlobal(p)); });
    upperLayout->addWidget(TabControl1);

    BackUpList = new TBackUpListView;
    BackUpList->SetPopupMenu(mCommands->ListMenu());
    connect(BackUpList->header(), &QHeaderView::sectionClicked, this,
            &TVelvMainForm::BackUpListColumnClick);
    connect(BackUpList, &TBackUpListView::listActionsWanted, this,
            &TVelvMainForm::EnableListActions);
    connect(BackUpList, &TBackUpListView::leaveUpwards, this, [this] { TabControl1->setFocus(); });
    connect(BackUpList, &QTreeWidget::itemDoubleClicked, this,
            [this] { action(QStringLiteral("FileOpenAction"))->trigger(); });
    mFileActions = new TFileListActions(*this, BackUpList);
    // The preview stands beside the list's top right corner, level with its first row:
    // over the list it covered the size column.
    auto* listRow = new QHBoxLayout;
    listRow->setSpacing(2);
    listRow->addWidget(BackUpList, 1);
    auto* previewColumn = new QVBoxLayout;
    previewColumn->addSpacing(ScaleY(28));
    previewColumn->addWidget(BackUpList->PreviewPanel());
    previewColumn->addStretch(1);
    listRow->addLayout(previewColumn);
    upperLayout->addLayout(listRow, 1);

    auto* lower = new QWidget;
    lower->setObjectName(QStringLiteral("LogPanel"));
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(4, 0, 4, 2);
    lowerLayout->setSpacing(2);
    DEVeza1 = new TDEVeza;
    DEVeza1->setObjectName(QStringLiteral("DEVeza1"));
    lowerLayout->addWidget(DEVeza1, 1);
    auto* status = new QWidget;
    status->setObjectName(QStringLiteral("StatusPanel"));
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, ScaleX(5), 0);
    auto* findErr = new QToolButton;
    findErr->setObjectName(QStringLiteral("FindErrButton"));
    findErr->setDefaultAction(action(QStringLiteral("FindErrAction")));
    ProgressBar1 = new QProgressBar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 4);
    ProgressBar1->setValue(0);
    ProgressBar1->setMaximumHeight(ScaleX(14));
    ProgressLabel = new QLabel;
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    ShowPlainText(ProgressLabel);
    statusLayout->addWidget(findErr);
    statusLayout->addStretch(1);
    statusLayout->addWidget(ProgressLabel);
    statusLayout->addWidget(ProgressBar1, 2);
    lowerLayout->addWidget(status);

    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(upper);
    Splitter1->addWidget(lower);
    Splitter1->setChildrenCollapsible(false);
    upper->setMinimumHeight(ScaleX(kListPaneMinimum));
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    SetSplitterSizes(ScaleX(kListPaneHeight), ScaleX(kLogPaneHeight));
    // The share the user gives the log pane is the one it keeps.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = Splitter1->sizes();
        SetSplitterSizes(sizes.value(0), sizes.value(1));
    });
    setCentralWidget(Splitter1);

    // Alt+L and Alt+T reach the list and the tabs.
    connect(new QShortcut(QKeySequence(QStringLiteral("Alt+L")), this), &QShortcut::activated, this,
            [this] { BackUpList->setFocus(); });
    connect(new QShortcut(QKeySequence(QStringLiteral("Alt+T")), this), &QShortcut::activated, this,
            [this] { TabControl1->setFocus(); });
}

void TVelvMainForm::SetSplitterSizes(int list, int log)
{
    Splitter1->setSizes({list, log});
    if (list + log > 0) mLogShare = double(log) / (list + log);
}

void TVelvMainForm::RestoreWindowLayout()
{
    const TSystemSettings& s = SystemSettings;
    double share = std::clamp(s.LogPaneShare, 0, kMaxLogShare) / 1000.0;
    // A file of an older version holds the panel's height in pixels only, perhaps that of a
    // maximized window: kept while the list keeps its room beside it, else the first
    // start's proportion, so that the list is never squeezed to a strip.
    const int pixels = s.SetupDoneF ? std::max(s.SplitterPos, 0) : 0;
    if (share <= 0)
        share = pixels > 0 && height() - pixels >= ScaleX(kListPaneMinimum)
                    ? double(pixels) / std::max(height(), 1)
                    : double(kLogPaneHeight) / (kListPaneHeight + kLogPaneHeight);
    const int log = int(height() * share + 0.5);
    SetSplitterSizes(height() - log, log);
    // Shown maximized, the window keeps its normal rectangle for when it is restored.
    if (s.WindowMaximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TVelvMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Once the splitter has settled on its new height: a larger window (maximized, above
    // all) grows both panes in their proportion, so the log pane keeps its share instead of
    // staying a strip under a tall list.
    if (mLogShare <= 0 || mShareQueued) return;
    mShareQueued = true;
    QTimer::singleShot(0, this, [this] {
        mShareQueued = false;
        const int total = Splitter1->height() - Splitter1->handleWidth();
        if (total <= 0) return;
        const int log = int(total * mLogShare + 0.5);
        Splitter1->setSizes({total - log, log});
    });
}

void TVelvMainForm::FitColumnsOfTheFirstWindow()
{
    // The first window is built from default settings: wide enough for every column of the
    // list, as far as the screen allows.
    const TDataRec fresh;
    const int columns =
        fresh.ColumnWidth1 + fresh.ColumnWidth2 + BackUpList->columnWidth(2) + fresh.ColumnWidth4;
    const int chrome = 2 * BackUpList->frameWidth() +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, BackUpList) +
                       BackUpList->PreviewPanel()->width() + ScaleX(18);
    const QScreen* s = screen();
    const int room = s ? s->availableGeometry().width() : columns + chrome;
    const int roomHeight = s ? s->availableGeometry().height() : kFirstWindowHeight;
    // Tall enough that the log pane below the list shows a job's first lines, not three.
    resize(width() < columns + chrome ? std::min(columns + chrome, room) : width(),
           std::max(height(), std::min(ScaleY(kFirstWindowHeight), roomHeight)));
}

void TVelvMainForm::BuildTabs()
{
    QSignalBlocker block(TabControl1);
    while (TabControl1->count() > 0)
        TabControl1->removeTab(0);
    const int n = DataRecList.count();
    if (n == 0) TabControl1->addTab(kFirstTabCaption);
    for (int i = 0; i < n; ++i)
        TabControl1->addTab(DataRecList.at(i).BackUpName);
    if (CurrentRecIndex >= n) CurrentRecIndex = n - 1;
    TabControl1->setCurrentIndex(std::max(CurrentRecIndex, 0));
    ShowOutcomes();
}

// --- Backup tabs -------------------------------------------------------------------------

bool TVelvMainForm::ValidIndex(int recindex) const
{
    return ValidRecIndex(recindex);
}

bool TVelvMainForm::CreateNewTab(bool FirstF)
{
    // An index stored by an older run may point past the list; the new backup goes after
    // the last one then.
    CurrentRecIndex = std::clamp(CurrentRecIndex, -1, DataRecList.count() - 1);
    if (NewDataRec(CurrentRecIndex + 1, kNewBackUpBase).isEmpty()) return false;
    CurrentRecIndex += 1;
    if (!FirstF) {
        QSignalBlocker block(TabControl1);
        TabControl1->insertTab(CurrentRecIndex, DataRecList.at(CurrentRecIndex).BackUpName);
    }
    if (RunGuarded(QStringLiteral("Error:MA001"), [this] { return RunPropertyDialog(); }))
        return true;
    DataRecList.removeAt(CurrentRecIndex);
    if (!FirstF) {
        QSignalBlocker block(TabControl1);
        TabControl1->removeTab(CurrentRecIndex);
    }
    return false;
}

bool TVelvMainForm::RunPropertyDialog()
{
    TpropatySettings settings;
    settings.SetupDoneF = SystemSettings.SetupDoneF;
    settings.AppOpenAutoExecF = SystemSettings.AppOpenAutoExecF;
    settings.AppCloseAutoExecF = SystemSettings.AppCloseAutoExecF;
    TpropatyForm dialog(CurrentRecIndex, settings, this);
    connect(&dialog, &TpropatyForm::backUpNameCommitted, this,
            [this](int index, const QString& name) {
                if (index < TabControl1->count()) TabControl1->setTabText(index, name);
            });
    connect(&dialog, &TpropatyForm::helpRequested, this, &velv::ShowHelp);
    return dialog.exec() == QDialog::Accepted;
}

void TVelvMainForm::CreateNewBackUpAction()
{
    StoreViewState();
    const int remembered = CurrentRecIndex;
    TrayEnable(Ttrayopenmode::disable);
    if (CreateNewTab(false)) {
        BackUpList->clear();
        DataRecList.update(CurrentRecIndex, [](TDataRec& rec) { rec.FileList->clear(); });
        UpdateWindowCaption(CurrentRecIndex);
    } else {
        CurrentRecIndex = remembered;
    }
    ShowBackUp(CurrentRecIndex);
    TrayEnable(Ttrayopenmode::Normal);
    // Saved whatever the answer: walking to a neighbour with "<<前" or ">>次" commits it.
    SaveCommitted();
}

void TVelvMainForm::BackUpPropertyAction()
{
    RunModal(QStringLiteral("Error:MA009"), [this] { return RunPropertyDialog(); });
    ShowBackUp(CurrentRecIndex);
    ShowOutcomes();
    SaveCommitted();
}

void TVelvMainForm::DeleteBackUpItemAction()
{
    if (!ValidIndex(CurrentRecIndex)) return;
    const QString name = DataRecList.at(CurrentRecIndex).BackUpName;
    if (AskYesNo(name + QStringLiteral("を削除します。よろしいですか?")) != Answer::Yes) return;
    RenameBackUpOutcome(name, {}); // a later backup of the same name starts afresh
    if (DataRecList.count() == 1) {
        DataRecList.clear();
        BackUpList->clear();
        NewDataRec(0, kNewBackUpBase);
        CurrentRecIndex = 0;
    } else {
        QSignalBlocker block(TabControl1);
        TabControl1->removeTab(CurrentRecIndex);
        DataRecList.removeAt(CurrentRecIndex);
    }
    ShowBackUp(CurrentRecIndex);
    SaveCommitted();
}

void TVelvMainForm::CopyBackUpItemAction()
{
    if (!ValidIndex(CurrentRecIndex)) return;
    StoreViewState();
    TrayEnable(Ttrayopenmode::disable);
    EnableMainActions(false);
    TDataRec copy = DataRecList.at(CurrentRecIndex);
    copy.BackUpName = MakeUniqueBackUpName(copy.BackUpName);
    copy.OldCurDir = copy.TagetDir;
    copy.RevisionPath = copy.TagetDir;
    copy.MirrorPath.clear();
    copy.LastBackUp.clear();
    copy.LastBackUp2 = -1;
    copy.SelectFileItem = 0;
    copy.ColumnWidth1 = 250;
    copy.ColumnWidth2 = 200;
    copy.ColumnWidth4 = 150;
    copy.DontNewWriteF_C1 = false;
    copy.DontNewWriteF_C2 = false;
    copy.FileList = std::make_shared<TFileList>(); // never shared with the original
    const int at = CurrentRecIndex + 1;
    DataRecList.insert(at, copy);
    {
        QSignalBlocker block(TabControl1);
        TabControl1->insertTab(at, copy.BackUpName);
    }
    ShowBackUp(at);
    TrayEnable(Ttrayopenmode::Normal);
    EnableMainActions(true);
    SaveCommitted();
}

void TVelvMainForm::ShowBackUp(int index)
{
    if (index != CurrentRecIndex) StoreViewState();
    const int n = DataRecList.count();
    if (n == 0) {
        BackUpList->clear();
        return;
    }
    index = std::clamp(index, 0, std::min(n, TabControl1->count()) - 1);
    {
        QSignalBlocker block(TabControl1);
        TabControl1->setCurrentIndex(index);
    }
    const TDataRec rec = DataRecList.update(index, [](TDataRec& stored) {
        if (stored.LastBackUp == u"clear") {
            stored.LastBackUp.clear();
            stored.LastBackUp2 = -1;
            stored.FileList->clear();
        }
        return stored;
    });
    BackUpList->setColumnWidth(0, std::max(rec.ColumnWidth1, 20));
    BackUpList->setColumnWidth(1, std::max(rec.ColumnWidth2, 20));
    BackUpList->setColumnWidth(3, std::max(rec.ColumnWidth4, 20));
    BackUpList->Refill(index);
    CurrentRecIndex = index;
    UpdateCopyButtons(index);
    SelectList(index, DataRecList.at(index).SelectFileItem);
    UpdateWindowCaption(index);
    TabControl1->setTabText(index, rec.BackUpName);
}

void TVelvMainForm::TabSeetDragTimerTimer()
{
    const int selected = TabControl1->currentIndex();
    if (selected < 0) return;
    TabSeetDragTimer->stop();
    ShowBackUp(selected);
}

void TVelvMainForm::TabControl1DragDrop(const QPoint& pos)
{
    const int newIndex = TabControl1->tabAt(pos);
    const int cur = TabControl1->currentIndex();
    if (newIndex < 0 || newIndex == cur || !ValidIndex(cur) || !ValidIndex(newIndex)) return;
    {
        QSignalBlocker block(TabControl1);
        TabControl1->moveTab(cur, newIndex);
        TabControl1->setCurrentIndex(newIndex);
    }
    DataRecList.move(cur, newIndex);
    CurrentRecIndex = newIndex;
    SaveCommitted();
}

// --- First showing and close -------------------------------------------------------------

void TVelvMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!mFirstShowDone) {
        mFirstShowDone = true;
        mFirstShowPending = true;
        // After the window is on screen, so a dialog opened here has its owner visible.
        QTimer::singleShot(0, this, &TVelvMainForm::RunPendingFirstShow);
    }
}

void TVelvMainForm::StartHiddenTask()
{
    if (!mFirstShowDone) {
        mFirstShowDone = true;
        mFirstShowPending = true;
    }
    RunPendingFirstShow();
}

void TVelvMainForm::RunPendingFirstShow()
{
    if (!mFirstShowPending) return;
    mFirstShowPending = false;
    try {
        FirstShow();
    } catch (...) {
        InfoBox(QStringLiteral("Velv FormShow Error"));
    }
}

void TVelvMainForm::FirstShow()
{
    // A backup list that came back empty counts as no backup set up yet.
    const bool firstStart = !SystemSettings.SetupDoneF || DataRecList.count() == 0;
    if (firstStart && !SetUpFirstBackUp()) return;
    FirstShowJobs();
    ShowBackUp(CurrentRecIndex);
    // Once shown, so that what is written is what the next start shows.
    if (firstStart) SaveCommitted();
    if (FirstShowAutoExec()) return;
    EnableMainActions(true);
    if (BackUpList->topLevelItemCount() > 0)
        BackUpList->setFocus();
    else
        TabControl1->setFocus();
}

bool TVelvMainForm::SetUpFirstBackUp()
{
    // An unattended run has nobody to set up a first backup.
    if (TaskModeF) {
        QCoreApplication::exit(0);
        return false;
    }
    SystemSettings.SetupDoneF = CreateNewTab(true);
    if (SystemSettings.SetupDoneF) return true;
    InfoBox(QStringLiteral("ﾊﾞｯｸｱｯﾌﾟが設定されなかったため、Velvaneを終了します。\r"
                           "次回の起動時にあらためて設定できます。"));
    QCoreApplication::exit(0);
    return false;
}

void TVelvMainForm::closeEvent(QCloseEvent* event)
{
    // A second request while the program is ending (a session end meeting a scheduled
    // task's own close) would only save the same again.
    if (mClosing) {
        event->accept();
        return;
    }
    if (!SystemSettings.SetupDoneF || JobRunningF()) {
        event->ignore();
        return;
    }
    const bool proceed = !SystemSettings.TrayModeF || QuitRequestedF;
    mClosing = proceed;
    // Without a tray a hidden window would have no way back but a second start: it waits
    // in the task bar instead.
    if (!proceed && !TrayAvailable())
        showMinimized();
    else
        hide();
    if (proceed && SystemSettings.AppCloseAutoExecF && !EndSessionF && !TaskModeF)
        RunCloseTimeCopy();
    // Saved when the window first hides and again when the program ends.
    if (!AppHiddenF || proceed) SaveSettings();
    AppHiddenF = true;
    if (SystemSettings.TrayModeF) {
        TrayEnable(Ttrayopenmode::jyotyu);
        TaskModeF = false;
    }
    if (!proceed) {
        event->ignore();
        return;
    }
    event->accept();
    // A hidden window's close ends nothing by itself.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// A window minimized in place of the tray comes back through the task bar as well: that is
// its showing from the tray.
void TVelvMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Back from the file manager, where files of the list may have been renamed or deleted.
    if (event->type() == QEvent::ActivationChange) {
        if (!isActiveWindow())
            mLeftF = true;
        else if (std::exchange(mLeftF, false))
            DropVanishedFiles(CurrentRecIndex);
    }
    if (event->type() == QEvent::WindowStateChange && AppHiddenF && isVisible() && !isMinimized() &&
        !mClosing)
        ShowMainWindow();
}

void TVelvMainForm::SaveSettings()
{
    StoreViewState();
    SaveCommitted();
}

// Written when committed, not when the window first hides: a program killed by a crash, a
// power cut or an out-of-memory kill, or never hidden before the session ends, keeps what
// the user set up.
void TVelvMainForm::SaveCommitted()
{
    if (!SystemSettings.SetupDoneF) return;
    SystemSettings.SplitterPos = Splitter1->sizes().value(1, SystemSettings.SplitterPos);
    SystemSettings.LogPaneShare = int(mLogShare * 1000 + 0.5);
    SystemSettings.WindowMaximized = isMaximized();
    const QRect screenArea = screen() ? screen()->virtualGeometry() : QRect(0, 0, 1280, 900);
    SaveSystemSettings(normalGeometry(), screenArea);
}

} // namespace velv
