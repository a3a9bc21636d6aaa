#include "app/TaskPreview.h"

#include "engine/BackUpJobThread.h"
#include "engine/JobLog.h"
#include "engine/RunPlan.h"
#include "mainwindow/JobControl.h"
#include "platform/StandardFolders.h"
#include "settings/SystemSettings.h"

#include <QDateTime>
#include <cstdio>

namespace velv {

namespace {

// Keeps the lines a plan's job logs (its errors: a folder that cannot be used, a listing
// that failed); the rest of its progress is of no use once the plan is printed.
class PreviewHost final : public JobHost
{
public:
    void StatusLine(TStatusLine line) override
    {
        if (line.Logged && line.Kind != LineKind::Append) mLines.append(line.Text);
    }
    void ClearFileList(int, bool) override {}
    void Additem(int, const TFileEntry&, const QString&) override {}
    void ProgressStep() override {}
    Answer AskOverwriteConfirm(const QString&) override { return Answer::No; }
    const QStringList& Lines() const { return mLines; }

private:
    QStringList mLines;
};

void Print(const QStringList& lines)
{
    for (const QString& line : lines) {
        const QByteArray bytes = (line + u'\n').toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    }
    std::fflush(stdout);
}

} // namespace

int RunTaskPreview()
{
    PreviewHost host;
    TJobConfig config = ConfigFromSettings(0);
    config.PlanOnly = true;
    TBackUpJobThread job(TbackUpState::stTask, true, false, {}, {}, host, config);
    job.start();
    job.wait();
    QStringList lines{JobHeaderLine(QStringLiteral("ｽｹｼﾞｭｰﾙされたﾀｽｸのﾌﾟﾚﾋﾞｭｰ"), false,
                                    QDateTime::currentDateTime(), false)};
    lines += host.Lines();
    for (const BackUpPlan& plan : job.Plans()) {
        lines += PlanSummaryLines(plan);
        for (const RoomShortage& s : RoomShortages(plan))
            lines << RoomShortageLine(s);
        lines += PlanItemLines(plan);
    }
    lines << QStringLiteral("ﾌﾟﾚﾋﾞｭｰのため、何も変更していません。");
    Print(lines);
    SaveLogFile(SettingsDir + u"log/", lines);
    return job.UnusableFolderLines().isEmpty() ? 0 : 2;
}

} // namespace velv
