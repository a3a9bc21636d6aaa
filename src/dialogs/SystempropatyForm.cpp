#include "dialogs/SystempropatyForm.h"

#include "dialogs/DirSelectForm.h"
#include "engine/FileOps.h"
#include "gui/Help.h"
#include "gui/PathBox.h"
#include "gui/PlainText.h"
#include "platform/MessageBox.h"
#include "platform/PowerOff.h"
#include "ui_SystempropatyForm.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>

namespace velv {

namespace {

enum Page { GeneralPage, StartEndPage, ApplicationPage };

const QString kNotFound = QStringLiteral("non");
const QString kSolidWorksExplorer = QStringLiteral("solidworksexplorer.exe");

} // namespace

TSystempropatyForm::TSystempropatyForm(const TSystemSettings& settings, int activeColorIndex,
                                       QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TSystempropatyForm>()), mSettings(settings),
      mActiveColorIndex(activeColorIndex)
{
    ui->setupUi(this);
    auto& u = *ui;
    for (QLineEdit* box : {u.SolidWorksPathBox, u.AnsysPathBox})
        SetPathLimit(box);
    mGeneral = {
        {u.printlev1chk, &TSystemSettings::printlev1},
        {u.printlev2chk, &TSystemSettings::printlev2},
        {u.printlev3chk, &TSystemSettings::printlev3},
        {u.printlev4chk, &TSystemSettings::printlev4},
        {u.RecycleChk, &TSystemSettings::RecycleChk},
    };
    mStartEnd = {
        {u.AppOpenAutoExecChk, &TSystemSettings::AppOpenAutoExecF},
        {u.AppCloseAutoExecChk, &TSystemSettings::AppCloseAutoExecF},
        {u.AfterWinDownChk, &TSystemSettings::ShutdownAfterF},
        {u.TrayModechk, &TSystemSettings::TrayModeF},
        {u.SOpenchk, &TSystemSettings::StartVisible},
        {u.NotifySuccessChk, &TSystemSettings::NotifySuccessF},
    };
    mApplication = {{u.AppAutoSearchChk, &TSystemSettings::AppAutoSearchF}};

    loadGeneral();
    loadStartEnd();
    loadApplication();
    // The page holds nothing a user can set (its group stays hidden, its values pass
    // through), so it is not offered at all; its widgets live on for load and OK.
    ui->PageControl1->removeTab(ApplicationPage);
    ui->PageControl1->setCurrentIndex(GeneralPage);

    connect(ui->TrayModechk, &QCheckBox::toggled, ui->SOpenchk, &QCheckBox::setEnabled);
    connect(ui->AppCloseAutoExecChk, &QCheckBox::toggled, ui->AfterWinDownChk,
            &QCheckBox::setEnabled);
    connect(ui->ScheduleDailyRadio, &QRadioButton::toggled, ui->ScheduleTimeEdit,
            &QWidget::setEnabled);
    setSchedule({}, QCoreApplication::applicationFilePath());
    connect(ui->OKB, &QPushButton::clicked, this, &TSystempropatyForm::OKBClick);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->HelpB, &QPushButton::clicked, this, [this] { emit helpRequested(helpContext()); });
    connect(ui->FolderB, &QPushButton::clicked, this,
            [this] { chooseFolder(ui->SolidWorksPathBox, QStringLiteral("Error:SP001")); });
    connect(ui->BitBtn2, &QPushButton::clicked, this,
            [this] { chooseFolder(ui->AnsysPathBox, QStringLiteral("Error:SP002")); });
}

TSystempropatyForm::~TSystempropatyForm() = default;

// ---- page "全般" -----------------------------------------------------------------------

void TSystempropatyForm::loadGeneral()
{
    LoadChecks(mGeneral, mSettings);
}

void TSystempropatyForm::saveGeneral(TSystemSettings& s) const
{
    SaveChecks(mGeneral, s);
}

// ---- page "起動と終了" -------------------------------------------------------------------

void TSystempropatyForm::loadStartEnd()
{
    LoadChecks(mStartEnd, mSettings);
    ui->HotKey1->setKeyText(mSettings.HotKeyText);
    // The shutdown follows the close-time copies: without them it has nothing to follow.
    ui->AfterWinDownChk->setEnabled(mSettings.AppCloseAutoExecF);
    ui->AfterWinDownChk->setToolTip(ui->AfterWinDownChk->toolTip().arg(kShutdownDelaySeconds));
    ui->SOpenchk->setEnabled(mSettings.TrayModeF);
}

void TSystempropatyForm::saveStartEnd(TSystemSettings& s) const
{
    SaveChecks(mStartEnd, s);
    s.HotKeyText = ui->HotKey1->keyText();
    // Without resident mode there is no other way to reach the window.
    s.StartVisible = ui->SOpenchk->isChecked() || !ui->TrayModechk->isChecked();
}

void TSystempropatyForm::setSchedule(const ScheduleState& state, const QString& program)
{
    mProgram = program;
    const TaskSchedule& s = state.schedule;
    ui->ScheduleOffRadio->setChecked(s.kind == ScheduleKind::Off);
    ui->ScheduleDailyRadio->setChecked(s.kind == ScheduleKind::Daily);
    ui->ScheduleLoginRadio->setChecked(s.kind == ScheduleKind::AtLogin);
    ui->ScheduleTimeEdit->setTime(s.time.isValid() ? s.time : QTime(21, 0));
    ui->ScheduleTimeEdit->setEnabled(s.kind == ScheduleKind::Daily);
    QString text = state.backend == ScheduleBackend::Systemd
                       ? QStringLiteral("現在: systemd ﾀｲﾏｰで設定済み")
                   : state.backend == ScheduleBackend::Cron
                       ? (state.cronRunning
                              ? QStringLiteral("現在: crontab で設定済み")
                              : QStringLiteral("現在: crontab で設定済み (cron が動いていないため"
                                               "実行されません)"))
                       : QStringLiteral("現在: 未設定");
    // A scheduled run tells of a failure through the desktop's notices: without a session
    // logged in nobody is told until the window next opens.
    if (state.backend != ScheduleBackend::None)
        text += QStringLiteral("\n失敗の通知はﾃﾞｽｸﾄｯﾌﾟにﾛｸﾞｲﾝ中のみ表示されます。");
    ui->ScheduleStateLabel->setText(text);
}

TaskSchedule TSystempropatyForm::schedule() const
{
    if (ui->ScheduleDailyRadio->isChecked())
        return {ScheduleKind::Daily, ui->ScheduleTimeEdit->time()};
    if (ui->ScheduleLoginRadio->isChecked()) return {ScheduleKind::AtLogin, {}};
    return {};
}

void TSystempropatyForm::setDesktopAbilities(const TDesktopAbilities& abilities)
{
    ui->NoTrayLabel->setVisible(!abilities.Tray);
    // The key box stays: the same settings serve a desktop that offers the key (an X11
    // session of the same user).
    ui->HotKeyUnavailableLabel->setVisible(!abilities.HotKey);
    // Lines of their own: a wrapped label on a tab page is cut off instead of growing.
    ShowPlainText(ui->HotKeyUnavailableLabel);
    ui->HotKeyUnavailableLabel->setText(
        QStringLiteral("このﾃﾞｽｸﾄｯﾌﾟではﾎｯﾄｷｰを使えません。ﾃﾞｽｸﾄｯﾌﾟの設定のｷｰﾎﾞｰﾄﾞ\n"
                       "ｼｮｰﾄｶｯﾄで、次のｺﾏﾝﾄﾞにｷｰを割り当ててください。\n"
                       "Velvaneが起動中なら、そのｳｲﾝﾄﾞｳが開きます。\n") +
        mProgram);
}

// ---- page "アプリケーション" -------------------------------------------------------------

void TSystempropatyForm::loadApplication()
{
    LoadChecks(mApplication, mSettings);
    ui->SolidWorksPathBox->setText(mSettings.SolidWorksDir == kNotFound ? QString()
                                                                        : mSettings.SolidWorksDir);
}

// A typed folder counts only once the program is really there; an empty box forgets the
// folder, so the next start of the explorer searches again.
void TSystempropatyForm::saveApplication(TSystemSettings& s) const
{
    SaveChecks(mApplication, s);
    const QString typed = ui->SolidWorksPathBox->text();
    if (typed.isEmpty())
        s.SolidWorksDir.clear();
    else if (QFileInfo(WithTrailingBackslash(typed) + kSolidWorksExplorer).isFile())
        s.SolidWorksDir = WithTrailingBackslash(typed);
}

// ---- buttons --------------------------------------------------------------------------

// A schedule that could never start the program is not handed out as if it were set: the
// user sees why while the dialog is still open, and chooses again.
bool TSystempropatyForm::scheduleCanWork()
{
    if (schedule().kind == ScheduleKind::Off) return true;
    const QString problem = ScheduleProgramProblem(mProgram);
    if (problem.isEmpty()) return true;
    ui->PageControl1->setCurrentIndex(StartEndPage);
    FailureBox(problem);
    return false;
}

void TSystempropatyForm::OKBClick()
{
    if (!scheduleCanWork()) return;
    TSystemSettings s = mSettings;
    saveGeneral(s);
    saveStartEnd(s);
    saveApplication(s);
    mSettings = s;
    accept();
}

void TSystempropatyForm::chooseFolder(QLineEdit* box, const QString& error)
{
    try {
        QString folder = box->text();
        if (folder.endsWith(u'/') && folder.size() > 1) folder.chop(1);
        if (TDirSelectForm::Choose(this, folder, mActiveColorIndex, 1)) box->setText(folder);
    } catch (...) {
        InfoBox(error);
    }
}

int TSystempropatyForm::helpContext() const
{
    switch (ui->PageControl1->currentIndex()) {
    case StartEndPage:
        return HelpContext::SettingsStartEnd;
    case ApplicationPage:
        return HelpContext::SettingsApplication;
    default:
        return HelpContext::SettingsGeneral;
    }
}

void TSystempropatyForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        emit helpRequested(helpContext());
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace velv
