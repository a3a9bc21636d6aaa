// The child of the trials: one job run as the program runs it, from the settings folder
// through the worker to the saved log and settings, with every status line written to
// standard output as it comes, so that the parent can pick its moment to kill it.
//
//   velv_trial_job backup               the first backup's copies (job kind "backup")
//   velv_trial_job maintenance <folder> <days>
//   velv_trial_job restore <saved file>...   each back to its place in the first backup's target
//
// Output: "N\t<line>" for a new line, "A\t<text>" for text added to the last line, and
// "END\t<errors>\t<copied>" once everything is saved. With VELV_TRIAL_PAUSE_AT=n the job
// stops before its n-th file step, writes "P", and goes on once a line arrives on stdin,
// so that the parent can change the world at a known point; VELV_TRIAL_PAUSE_ON=text does
// the same before the file step whose line holds the text. VELV_TRIAL_RECYCLE sends
// deletions to the trash.

#include "engine/BackUpJobThread.h"
#include "engine/JobHost.h"
#include "engine/JobLog.h"
#include "engine/JobOutcomes.h"
#include "engine/Restore.h"
#include "platform/MessageBox.h"
#include "platform/StandardFolders.h"
#include "settings/FileListModel.h"
#include "settings/StartUp.h"
#include "settings/SystemSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutexLocker>
#include <QRect>
#include <cerrno>
#include <unistd.h>

using namespace velv;

namespace {

// Unbuffered: a line the parent has not seen when it kills must not have happened yet.
void Emit(const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t put = ::write(1, bytes.constData() + done, size_t(bytes.size() - done));
        if (put <= 0) return;
        done += put;
    }
}

class ConsoleHost : public JobHost
{
public:
    void StatusLine(TStatusLine line) override
    {
        QString text = line.Text;
        text.replace(u'\r', u' ').replace(u'\n', u' ');
        Emit((line.Kind == LineKind::Append ? "A\t" : "N\t") + text.toUtf8() + '\n');
        if (line.Kind == LineKind::New && text.startsWith(u"   [") && PausesAt(text)) {
            Emit("P\n");
            char c = 0;
            while (::read(0, &c, 1) < 0 && errno == EINTR) {
            }
        }
    }
    void ClearFileList(int recindex, bool AlldelF) override
    {
        QMutexLocker lock(&DataRecList.mutex());
        if (AlldelF && recindex < DataRecList.count())
            DataRecList.update(recindex, [](TDataRec& r) { r.FileList->clear(); });
    }
    void Additem(int recindex, const TFileEntry& Searchrec, const QString& addpath) override
    {
        QMutexLocker lock(&DataRecList.mutex());
        if (recindex >= DataRecList.count()) return;
        TFileEntry entry = Searchrec;
        entry.Name = addpath + Searchrec.Name;
        DataRecList.update(recindex, [&](TDataRec& r) { AddFileEntry(*r.FileList, entry); });
    }
    void ProgressStep() override {}
    Answer AskOverwriteConfirm(const QString&) override { return Answer::Yes; }

private:
    bool PausesAt(const QString& step)
    {
        return ++mSteps == mPauseAt || (!mPauseOn.isEmpty() && step.contains(mPauseOn));
    }

    int mSteps = 0;
    const int mPauseAt = qEnvironmentVariableIntValue("VELV_TRIAL_PAUSE_AT");
    const QString mPauseOn = qEnvironmentVariable("VELV_TRIAL_PAUSE_ON");
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SetMessageResponder(UnattendedResponder);
    const QStringList args = app.arguments();
    if (args.size() < 2 || !ResolveFolders() || !LoadSystemSettings()) return 2;

    if (args.at(1) == u"restore") {
        if (DataRecList.count() == 0) return 2;
        const RestoreOutcome restore = RestoreFiles(args.mid(2), GetDataRec(0));
        for (const QString& line : restore.log)
            Emit("N\t" + line.toUtf8() + '\n');
        Emit("END\t" + QByteArray::number(restore.failed.size()) + '\t' +
             QByteArray::number(restore.restored.size()) + '\n');
        return 0;
    }
    const bool maintenance = args.at(1) == u"maintenance";
    TDeleteFolderParam clean;
    if (maintenance && args.size() == 4) {
        clean.dTagetDir = clean.dCurrentpath = args.at(2);
        clean.dDelTime = args.at(3).toInt();
    }
    ConsoleHost host;
    TJobConfig config;
    config.Records = DataRecList.all();
    config.YesToAllF = true;
    config.RecycleChk = qEnvironmentVariableIsSet("VELV_TRIAL_RECYCLE");
    TBackUpJobThread job(maintenance ? TbackUpState::stFileMante : TbackUpState::stBackUP, false,
                         false, {}, clean, host, config);
    job.start();
    job.wait();

    // As the main window ends a job: the outcomes are kept, the consumed baton markers go,
    // the log is written, the settings with the file lists are saved.
    KeepJobOutcomes(job.RunResults(), false);
    for (const QString& marker : job.JobEndDeleteList())
        QFile::remove(marker);
    const TJobCounters& c = job.counters();
    QStringList log = job.JobLogList();
    log += JobSummaryLines(false, maintenance, CountsOf(c));
    SaveLogFile(SettingsDir + u"log/", log);
    const bool saved = SaveSystemSettings(QRect(100, 100, 700, 560), QRect(0, 0, 1920, 1080));
    Emit("END\t" + QByteArray::number(c.ErrorCount.load()) + '\t' +
         QByteArray::number(c.CopiedCount.load()) + '\n');
    return saved ? 0 : 1;
}
