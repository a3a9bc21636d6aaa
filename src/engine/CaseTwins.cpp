/*
 * Maps each case-folded name of one source folder to the first spelling seen, and turns any later
 * spelling of it into a logged, counted job error that tells the caller to skip that name.
 */
#include "engine/CaseTwins.h"

#include "engine/BackUpJobThread.h"

namespace velv {

QString CaseTwins::TwinOf(const QString& name)
{
    if (!mActive) return {};
    const QString folded = name.toCaseFolded();
    const auto it = mTaken.constFind(folded);
    // A repeat is not stored, so every later twin is reported against the first spelling.
    if (it != mTaken.constEnd()) return it.value();
    mTaken.insert(folded, name);
    return {};
}

bool CaseTwinLeftOut(TBackUpJobThread& job, CaseTwins& twins, const QString& S, const QString& name,
                     const QString& D)
{
    const QString first = twins.TwinOf(name);
    if (first.isEmpty()) return false;
    job.PostStatusLine(u"Error:" + S + name + u" は " + S + first +
                           u" と大文字・小文字だけが違うため、" + D + u" にｺﾋﾟｰできません",
                       Vis::Error, true);
    job.AddError();
    return true;
}

} // namespace velv
