// The end of the desktop session, and the signals that stand for it: the program ends as
// its own quit command would, without waiting for anyone to answer.

#include "mainwindow/JobControl.h"
#include "mainwindow/MainForm.h"
#include "settings/StartUp.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>
#include <utility>

namespace velv {

namespace {

// How often the ending looks again at a job that is stopping or a dialog that is closing.
constexpr int kEndingPollMs = 20;

// Closes the window on top as its Cancel would, without the side effects of Cancel a user
// chooses (a sync dialog's Cancel deletes the baton markers): nobody chose anything.
void CloseUnanswered(QWidget* modal)
{
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->done(QDialog::Rejected);
    else
        modal->close();
}

} // namespace

void TVelvMainForm::SessionEnd(QSessionManager&)
{
    // Nobody is there to answer: a session manager that ends the session kills a program
    // that keeps it waiting, job and all.
    EndSessionQuit();
}

void TVelvMainForm::EndSessionQuit()
{
    EndSessionF = true;
    QuitRequestedF = true;
    AppAutoExecTimer->stop();
    CloseWaitTimer->stop();
    if (std::exchange(mEnding, true)) return;
    ContinueEnding();
}

void TVelvMainForm::ContinueEnding()
{
    const bool job = JobRunningF();
    if (job && !mJobs->StopF) StopJob();
    // While the job stops only a question may go (the job may be waiting on it): the
    // close-time window has to see its job end. A dialog closed here returns from its exec
    // once this call has returned, so the command that opened it finishes before the close.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && (!job || qobject_cast<QMessageBox*>(modal))) CloseUnanswered(modal);
    if (modal || job) {
        QTimer::singleShot(kEndingPollMs, this, &TVelvMainForm::ContinueEnding);
        return;
    }
    // A close under way (the close-time window was open) ends the program by itself.
    if (mClosing) return;
    // Before any backup is set up the close is refused and there is nothing to save.
    if (!SystemSettings.SetupDoneF) {
        QCoreApplication::quit();
        return;
    }
    close();
}

} // namespace velv
