/*
 * Prints what the scheduled task would do for the settings that ConfigFromSettings(0) gives, as a
 * header, the plan report's lines and a closing note, then saves the same lines as a job log. The
 * exit status is 2 when the report lists unusable folders, else 0.
 */
#include "app/TaskPreview.h"

#include "engine/JobLog.h"
#include "engine/PlanJob.h"
#include "mainwindow/JobControl.h"
#include "platform/StandardFolders.h"

#include <QDateTime>
#include <cstdio>

namespace velv {

int RunTaskPreview()
{
    const PlanReport report = RunPlanJob(TbackUpState::stTask, true, ConfigFromSettings(0));
    QStringList lines{JobHeaderLine(QStringLiteral("ｽｹｼﾞｭｰﾙされたﾀｽｸのﾌﾟﾚﾋﾞｭｰ"), false,
                                    QDateTime::currentDateTime(), false)};
    lines += PlanReportLines(report);
    lines << QStringLiteral("ﾌﾟﾚﾋﾞｭｰのため、何も変更していません。");
    // Each line is written as UTF-8 bytes through fwrite and flushed before the log is saved.
    for (const QString& line : std::as_const(lines)) {
        const QByteArray bytes = (line + u'\n').toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    }
    std::fflush(stdout);
    SaveLogFile(SettingsDir + u"log/", lines);
    return report.unusableFolders.isEmpty() ? 0 : 2;
}

} // namespace velv
