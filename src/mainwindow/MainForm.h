#pragma once
// The main window: one tab per backup, the file list of the current backup, the command
// layout with its menus and tool bars, the tray icon and the global hot key. The parts
// live in their own classes (TCommandLayout, TBackUpListView, TBackUpTabBar); the window
// holds the backups' commands, the first showing and the close, and forwards the rest.
// Tray, hot key and help: MainFormShell.cpp; file list: MainFormList.cpp; jobs:
// MainFormJobs.cpp.

#include "mainwindow/LogPane.h"
#include "mainwindow/OutcomeMarks.h"
#include "platform/Scheduler.h"
#include "settings/DataRec.h"
#include "settings/FileListModel.h"
#include "settings/SystemSettings.h"

#include <QColor>
#include <QHash>
#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QSessionManager;
class QProgressBar;
class QSplitter;
class QSystemTrayIcon;
class QTimer;
class QToolBar;

namespace velv {

struct TFileOpenHost;

class GlobalHotKey;
class TBackUpListView;
class TApplicationService;
class TDesktopNotifier;
class TDriveArrivals;
struct TRunNotice;
class TBackUpTabBar;
class TCommandLayout;
class TDEVeza;
class TFileListActions;
class TJobControl;
struct TSubCopyRun;

enum class Ttrayopenmode { disable, jyotyu, Normal };

class TVelvMainForm : public QMainWindow
{
    Q_OBJECT
public:
    // Builds the window from SystemSettings and DataRecList, which the start has loaded
    // (LoadSystemSettings) just before.
    explicit TVelvMainForm(QWidget* parent = nullptr);
    ~TVelvMainForm() override;

    // --- Backup tabs and file list -------------------------------------------------------
    // One tab per record, in list order (the first-start tab when there is none yet).
    void BuildTabs();
    bool CreateNewTab(bool FirstF);
    void ShowBackUp(int index);
    // Worker calls: the job-control side brings them to the GUI thread.
    void Additem(int recindex, const TFileEntry& Searchrec, const QString& addpath);
    void ClearFileList(int recindex, bool AlldelF);
    void ChgFileList(const QString& path1, const QString& path2, Tchgstate Action);
    void updateFileList(int recindex, Tsorttype2 LSorttype);
    void SelectList(int recindex, int Index);
    void FillFileListView(int recindex, bool FolderF, bool IconF);
    // Takes the rows of files renamed, moved or deleted since they were listed off the list;
    // false when none had gone.
    bool DropVanishedFiles(int recindex);
    void UpdateWindowCaption(int recindex);
    // The age icon with its mark and the text of the last run above the list.
    void ShowSubPanel(int recindex);
    void EnableListActions(bool on);
    // Full paths of the list's selected rows, in row order.
    QStringList SelectedPathList() const;
    // A column header click: choose or reverse the order, keep the selected row.
    void BackUpListColumnClick(int column);
    // A tab dropped at `pos` (tab bar coordinates) after a drag of the selected tab.
    void TabControl1DragDrop(const QPoint& pos);

    // --- Command state (filled further by job control) ----------------------------------
    void EnableMainActions(bool on);
    void UpdateCopyButtons(int index);

    // --- Tray, hot key, window shell ------------------------------------------------------
    void TrayEnable(Ttrayopenmode openmode);
    void ShowMainWindow();
    void ForceForeground(QWidget* handle);
    // Registers "HotkeyC". False, after telling the user, when the key is no key or another
    // program holds it; keys registered before keep working.
    bool HotKeySet();
    void Preview(int recindex);
    // A second start of the program handed over its command line.
    void TrayOpenMessage(bool taskMode, const QString& argument);
    // Opens the help page of a context number.
    void ShowHelp(int context);
    // Shows a modal form from a command: the tray menu is off meanwhile, a failing form
    // is reported with `errorCode`. Answers whether the form was accepted.
    bool RunModal(const QString& errorCode, const std::function<bool()>& form);
    // The tray icon shows exactly while "TrayModeF" is on (again after the settings dialog).
    void TrayIconSet();
    // "削除" shows whether deleted files go to the recycle bin.
    void DeleteImageSet();
    // Takes what the system settings dialog handed out, with the hot key, tray icon and
    // images that follow the settings. A hot key that could not be registered is not kept.
    void ApplySystemSettings(const TSystemSettings& settings);
    void ApplyDesktopSession(const TaskSchedule& before, const TaskSchedule& after,
                             bool trayModeBefore);
    // Writes the settings, the backup list and the file lists as they are now, for every
    // command that commits a change (a failure is reported as at the close). The list's
    // column widths and selected row wait for the close. Nothing before a backup is set up.
    void SaveCommitted();
    // Ends the program as "すべて終了" does, but asks nothing and runs no close-time copy: a
    // running job is stopped and its end awaited, open dialogs and questions are closed
    // unanswered, then the window closes with its save. For the end of the desktop session
    // and the signals that stand for it.
    void EndSessionQuit();

    QAction* action(const QString& objectName) const;
    // The file commands of the list (FileListActions.cpp).
    TFileListActions* FileActions() const { return mFileActions; }

    // --- Jobs from dialogs (DialogJobs.cpp) -------------------------------------------------
    // Sync copy n of the current backup, run by hand from its dialog.
    void OptionCopyAction(int OpcopyNo);
    void MenteAction();
    // What BackUP would do now, shown before anything is done; run from there on request.
    void PreviewAction();

    // --- Jobs (MainFormJobs.cpp) ----------------------------------------------------------
    void StartJob(TbackUpState State, bool allF, bool allmodeF);
    void JobStartCom();
    void JobEndCom(bool MessShowF, bool MentemodeF, bool enableONF);
    void StopJob();
    void AppOpenAutoExec(bool AfterCloseF, bool AutoOpenF);
    void RunCloseTimeCopy();
    // The first-showing steps for a window that starts hidden with a scheduled task.
    void StartHiddenTask();
    TJobControl* Jobs() const { return mJobs; }
    TDEVeza* LogPane() const { return DEVeza1; }
    TSycCopyParam SycCopyParam;
    TDeleteFolderParam DeleteFolderParam;
    QTimer* AppAutoExecTimer = nullptr;
    QTimer* CloseWaitTimer = nullptr;
    QTimer* ProgresBarResetTimer = nullptr;

    // The window works on the program-wide settings: the backup shown ("ActiveTabIndex")
    // and all-backups mode live there, so saving them needs no copy.
    int& CurrentRecIndex = SystemSettings.CurrentRecIndex;
    bool& AllModeF = SystemSettings.AllModeF;
    Tsorttype2 sorttype = Tsorttype2::timesort;
    bool sortFlipF = false;
    bool AddlistF = true;
    bool editf = false;
    // Job state lives in job control; the window only reads it.
    bool JobRunningF() const;
    int ErrorCount() const;
    // The error lines of the folders the scheduled-task copies could not use: a backup the
    // task was to copy that did not run.
    const QStringList& TaskFailures() const { return mTaskFailures; }
    // A scheduled-task copy finished with errors or was stopped.
    bool TaskHadErrors() const { return mTaskErrors; }
    // The exit status the outcomes of the task's backups call for (ExitStatusOf).
    int TaskOutcomeStatus() const { return mTaskStatus; }
    // --- Outcomes (MainFormOutcome.cpp) ---------------------------------------------------
    // The marks of every backup's last run on the tabs, the sub panel and the tray.
    // Answers what it showed, one summary per backup.
    QList<TOutcomeSummary> ShowOutcomes();
    // ShowOutcomes, and a desktop notice for each backup overdue (once a day).
    void CheckOverdue();
    // Once a day while resident: a backup may have become overdue since the start.
    QTimer* OverdueTimer = nullptr;
    bool ActionsEnabledF = false;
    // The notices this window sent that offer "ログを見る", and the log they open: a scheduled
    // run passes the action on after its window has gone.
    const QHash<uint, QString>& NoticeLogs() const { return mNoticeLogs; }
    // --- USB drives (MainFormDrives.cpp) ---------------------------------------------------
    // Runs on plug-in, the drives' last runs, and the drives asked for.
    TDriveArrivals* DriveArrivals() const { return mDriveArrivals; }
    // Brings the window up on the log at `path` (a log of this settings folder), as the
    // desktop asks through the application interface.
    void ShowRunLog(const QString& path);

signals:
    // A scheduled-task copy was handed over; `afterClose`: the window was hidden before.
    void taskModeRequested(bool afterClose);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Its command table calls the commands below.
    friend class TCommandLayout;

    void CreateCentralWidgets();
    void SetSplitterSizes(int list, int log);
    // The stored maximized state and the log pane's share (or its height of older files).
    void RestoreWindowLayout();
    void FitColumnsOfTheFirstWindow();
    void CreateTray();
    void FirstShow();
    // The first start's first backup; false when there is none and the program ends.
    bool SetUpFirstBackUp();
    void RunPendingFirstShow();
    void SaveSettings();
    void StoreViewState();
    bool RunPropertyDialog();
    bool ValidIndex(int recindex) const;

    void CreateNewBackUpAction();
    void DeleteBackUpItemAction();
    void CopyBackUpItemAction();
    void BackUpPropertyAction();
    void SystemPropertyAction();
    void AppCloseCommand();
    void HelpBlockAcAction();
    void VersionAction();
    void TabSeetDragTimerTimer();

    void SetUpJobs();
    // A copy command: the all-backups kind in all-backups mode, else the current one's.
    void StartCopy(TbackUpState all, TbackUpState one);
    void OptionCopy1Command();
    void OpenExplolerCommand();
    // The file browser of the current backup (MainFormBrowse.cpp): on its target folder,
    // or on the folder of the file the list points at.
    void FolderOpenCommand(bool targetFolder);
    TFileOpenHost BrowserHost(int recindex);
    void EditAllCopyCommand();
    // A line without a link opens the file manager where it starts by itself.
    static void OpenFolder(const QString& folder);
    void JobDone();
    void RunManualSync(const TSubCopyRun& run);
    void FirstShowJobs();
    void SetUpOutcomes();
    void SetUpDrives();
    // The tray tip's lines of rotation drives gone too long without a good run, and their
    // notices (once a day each).
    QStringList DriveOverdueLines(bool notify);
    // A run whose process died left its mark: said in the log pane (and in the next job's
    // log); false when none did.
    bool ReportDiedRun();
    // After every job: desktop notices for a run nobody watched (see RunNotices).
    void AnnounceJobEnd();
    // False when no notification service took it. `log`: the log its action opens.
    bool Notify(const TRunNotice& notice, const QString& log = {});
    // The log of an unattended run that went wrong, into the pane when the window opens.
    void ShowUnseenLog();
    // The start and the raise that the desktop asks for over the session bus.
    void ServeApplicationInterface();
    void OnApplicationAction(const QString& name, const QVariantList& parameters);
    bool FirstShowAutoExec();
    void SessionEnd(QSessionManager& manager);
    void ContinueEnding();
    void SetUpLogPane();
    static QString LinkOfLine(TDEVeza* pane, int line, qsizetype* startInLine,
                              qsizetype* lengthInLine);
    static void PaintLogLine(TDEVeza* pane, int line, const PaintBand& band);
    void OpenLinkOfCaretLine();
    void FindErr();

    std::unique_ptr<TCommandLayout> mCommands;
    TFileListActions* mFileActions = nullptr;
    TBackUpTabBar* TabControl1 = nullptr;
    TBackUpListView* BackUpList = nullptr;
    QLabel* TagetDirLabel = nullptr;
    QLabel* EndBackUpImage = nullptr;
    QCheckBox* AddListChk = nullptr;
    TDEVeza* DEVeza1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* ProgressLabel = nullptr; // the bytes of a large file being copied
    QSplitter* Splitter1 = nullptr;
    QToolBar* BackUPButtonBar = nullptr;
    QMenu* IconPopUp = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QTimer* TabSeetDragTimer = nullptr;
    GlobalHotKey* mHotKey = nullptr;
    bool mFirstShowDone = false;
    double mLogShare = 0; // the log pane's part of the splitter's height
    bool mShareQueued = false;
    bool mFirstShowPending = false;
    TJobControl* mJobs = nullptr;
    bool mCloseRequested = false;
    bool mEnding = false;  // EndSessionQuit is under way
    bool mClosing = false; // a close proceeded: the program ends on the next turn
    // What the command that started the job does when it ends, before the summary.
    std::function<void()> mAfterJob;
    bool mMenteJob = false;
    bool mEndInfoOpen = false;
    QStringList mTaskFailures;
    bool mTaskErrors = false;
    int mTaskStatus = 0;
    TDesktopNotifier* mNotifier = nullptr;
    // The job running (or last run) started without the window in view.
    bool mUnattendedJob = false;
    TApplicationService* mAppService = nullptr;
    TDriveArrivals* mDriveArrivals = nullptr;
    QHash<uint, QString> mNoticeLogs;
    // The log file the pane shows since the last job, and whether it holds error lines
    // (the error search then has something to find).
    QString mPaneLog;
    bool mPaneErrorsF = false;
    bool mLeftF = false; // the user went to another window since this one was last active
};

} // namespace velv
