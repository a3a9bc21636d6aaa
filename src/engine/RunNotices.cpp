/*
 * Builds the desktop notices that follow a run. For an unattended run, there is one notice per
 * backup that failed or ended with errors, or that succeeded when notifySuccess is set.
 * OverdueNotice builds one for an overdue backup. Both drop a notice when NoticeSent reports that
 * this backup and kind already went out today.
 */
#include "engine/RunNotices.h"

#include "settings/BackUpOutcome.h"

namespace velv {

namespace {

// Stopped and Unknown get an empty summary; Announced never lets them through, so NoticesAfterRun
// never shows that empty text.
QString SummaryOf(const TBackUpRunResult& r)
{
    switch (r.Outcome) {
    case RunOutcome::Failed:
        return r.Name + QStringLiteral(" のﾊﾞｯｸｱｯﾌﾟに失敗しました");
    case RunOutcome::Errors:
        return r.Name + QStringLiteral(" のﾊﾞｯｸｱｯﾌﾟで%1件のｴﾗｰがありました").arg(r.Errors);
    case RunOutcome::Succeeded:
        return r.Name + QStringLiteral(" のﾊﾞｯｸｱｯﾌﾟが完了しました");
    case RunOutcome::Stopped:
    case RunOutcome::Unknown:
        break;
    }
    return {};
}

bool Announced(const TBackUpRunResult& r, bool notifySuccess)
{
    return r.Outcome == RunOutcome::Failed || r.Outcome == RunOutcome::Errors ||
           (notifySuccess && r.Outcome == RunOutcome::Succeeded);
}

} // namespace

QList<TRunNotice> NoticesAfterRun(const QList<TBackUpRunResult>& results, bool unattended,
                                  bool notifySuccess, const QDate& today)
{
    QList<TRunNotice> notices;
    // An attended run returns here before any result is read, so NoticeSent is never consulted.
    if (!unattended) return notices;
    for (const TBackUpRunResult& r : results) {
        if (!Announced(r, notifySuccess)) continue;
        const QString kind = OutcomeKeyword(r.Outcome);
        if (NoticeSent(r.Name, kind, today)) continue;
        QString body = r.FirstError;
        // Windows line ends in the first error are reduced to "\n", e.g. "a\r\nb" becomes "a\nb".
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Only a failed backup's notice is critical; errors and success are not.
        notices.append({r.Name, kind, SummaryOf(r), body, r.Outcome == RunOutcome::Failed});
    }
    return notices;
}

QList<TRunNotice> OverdueNotice(const QString& backUp, int days, const QDate& today)
{
    // The fixed kind "overdue" keeps this once-a-day check apart from the outcome keywords; the
    // list holds zero or one notice.
    if (NoticeSent(backUp, QStringLiteral("overdue"), today)) return {};
    return {{backUp, QStringLiteral("overdue"),
             backUp + QStringLiteral(" は%1日以上ﾊﾞｯｸｱｯﾌﾟされていません").arg(days),
             QStringLiteral("ｽｹｼﾞｭｰﾙや記録媒体の接続を確認してください。"), false}};
}

} // namespace velv
