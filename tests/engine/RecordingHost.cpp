/*
 * Records every JobHost callback into the public lists and counters, with the question callbacks
 * answered from a scripted queue. View, Transcript, CountContaining and Find then read back the
 * recorded status lines. RunThreadJob builds a TBackUpJobThread over the host and publishes it in
 * host.job while it runs, so onLine can stop it. It returns the job's counters once the thread has
 * finished. The helpers after it fill DataRecList and give today's revision folder name.
 */
#include "RecordingHost.h"

#include <QDate>

namespace velv::test {

void RecordingHost::StatusLine(TStatusLine line)
{
    // onLine gets the line before it is moved into lines, because after the move the local is
    // moved-from.
    if (onLine) onLine(line);
    lines.append(std::move(line));
}

void RecordingHost::ClearFileList(int recindex, bool AlldelF)
{
    // ClearFileList(2, true) is stored as "2:true".
    cleared << QString::number(recindex) + u':' + (AlldelF ? u"true" : u"false");
}

void RecordingHost::Additem(int recindex, const TFileEntry& Searchrec, const QString& addpath)
{
    // addpath and the name are joined with no separator, so any slash must come from addpath: 0,
    // "sub/" and "a.dwg" give "0:sub/a.dwg".
    added << QString::number(recindex) + u':' + addpath + Searchrec.Name;
}

void RecordingHost::ProgressStep()
{
    ++progressSteps;
}

void RecordingHost::CopyProgress(const TCopyProgress& progress)
{
    copyProgress.append(progress);
}

Answer RecordingHost::AskOverwriteConfirm(const QString& text)
{
    questions << text;
    // Each question takes the next scripted answer in order. Once the script is empty, fallback
    // answers every further question.
    return answers.isEmpty() ? fallback : answers.takeFirst();
}

Answer RecordingHost::AskSafeConfirm(const QString& text)
{
    // Safe confirmations share the overwrite queue and the questions list, so one script answers
    // both kinds in the order they are asked.
    return AskOverwriteConfirm(text);
}

QStringList RecordingHost::View() const
{
    QStringList view;
    for (const TStatusLine& line : lines) {
        // An Append line with nothing before it starts a line of its own instead of being dropped.
        if (line.Kind == LineKind::Append && !view.isEmpty())
            view.last() += line.Text;
        else
            view << line.Text;
    }
    return view;
}

namespace {

// A value outside these cases gets an empty name.
QString LevelName(Vis level)
{
    switch (level) {
    case Vis::Always:
        return QStringLiteral("Always");
    case Vis::Status:
        return QStringLiteral("Status");
    case Vis::File:
        return QStringLiteral("File");
    case Vis::Warning:
        return QStringLiteral("Warning");
    case Vis::Error:
        return QStringLiteral("Error");
    case Vis::StatusOrFile:
        return QStringLiteral("StatusOrFile");
    }
    return {};
}

} // namespace

QStringList RecordingHost::Transcript(const QString& root) const
{
    QStringList out;
    for (const TStatusLine& line : lines) {
        if (line.Kind == LineKind::Append && !out.isEmpty()) {
            out.last() += line.Text;
            continue;
        }
        // A hidden, logged, Direct line at File level reads "[File, hidden, log, direct] text". A
        // shown, unlogged line that is not Direct reads "[File] text".
        out << u'[' + LevelName(line.Level) + (line.Shown ? u"" : u", hidden") +
                   (line.Logged ? u", log" : u"") +
                   (line.Kind == LineKind::Direct ? u", direct" : u"") + u"] " + line.Text;
    }
    for (QString& line : out) {
        // The replacements run on the joined lines, so appended pieces are normalised too. An
        // empty root is skipped so that no empty pattern is replaced.
        if (!root.isEmpty()) line.replace(root, QStringLiteral("<ROOT>/"));
        line.replace(TodaysRevisionName(), QStringLiteral("BackUp <DATE>"));
        // CRLF becomes the four visible characters \r\n, so no transcript line holds a real break.
        line.replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n"));
    }
    return out;
}

int RecordingHost::CountContaining(const QString& part) const
{
    int n = 0;
    // This counts joined view lines, so text split across an Append still matches, and each line
    // counts at most once.
    for (const QString& line : View())
        n += line.contains(part) ? 1 : 0;
    return n;
}

const TStatusLine* RecordingHost::Find(const QString& text) const
{
    // This compares raw records, not the joined view, so an appended piece is found only by its
    // own text.
    for (const TStatusLine& line : lines)
        if (line.Text == text) return &line;
    return nullptr;
}

TJobConfig JobConfigWithRecords()
{
    TJobConfig config;
    config.Records = DataRecList.all();
    return config;
}

JobResult RunThreadJob(RecordingHost& host, const JobRun& run)
{
    TJobConfig config = run.config;
    // An empty record list is filled from DataRecList at this moment, so PutRecords must come
    // before the run.
    if (config.Records.isEmpty()) config.Records = DataRecList.all();
    TBackUpJobThread job(run.state, run.all, run.all, run.sync, run.clean, host, config);
    // host.job is set only while the thread runs, so RequestStop reaches this job from onLine and
    // does nothing afterwards.
    host.job = &job;
    job.start();
    job.wait();
    host.job = nullptr;
    // The counters are read after wait(), so the loads see the job's final values.
    const TJobCounters& c = job.counters();
    return {c.ErrorCount.load(), c.CopiedCount.load(), c.DeletedFileCount.load(),
            c.DeletedFolderCount.load(), job.JobLogList()};
}

TDataRec RevisionRecord(const QString& target, const QString& revisions)
{
    TDataRec r;
    r.BackUpName = QStringLiteral("作図");
    r.TagetDir = target;
    r.RevisionPath = revisions;
    // Only the revision copy is on: no extension filter, no update list and no mirroring.
    r.CopyExt.clear();
    r.SubFoldercopyF = true;
    r.FoldertaisyoF = false;
    r.RevisionCopyF = true;
    r.UpdateListF = false;
    r.MirroringF = false;
    return r;
}

void PutRecords(const QList<TDataRec>& records)
{
    // This replaces the whole list. Each record is inserted at the current count, so the given
    // order is kept.
    DataRecList.clear();
    for (const TDataRec& r : records)
        DataRecList.insert(DataRecList.count(), r);
}

QString TodaysRevisionName()
{
    // This uses the local current date.
    return u"BackUp " + QDate::currentDate().toString(u"yyyy_MM_dd");
}

} // namespace velv::test
