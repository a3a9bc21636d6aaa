#include "engine/CaseTwins.h"

#include "engine/BackUpJobThread.h"
#include "platform/CaseFolding.h"
#include "platform/FileSystem.h"

namespace velv {

bool CaseFoldingCache::Folds(const QString& root)
{
    const auto it = mFolds.constFind(root);
    if (it != mFolds.constEnd()) return it.value();
    DestFolder folder;
    if (OpenFolderBelow(root, {}, folder, false) != 0) return false;
    const bool folds = FoldsCase(folder);
    mFolds.insert(root, folds);
    return folds;
}

QString CaseTwins::TwinOf(const QString& name)
{
    if (!mActive) return {};
    const QString folded = name.toCaseFolded();
    const auto it = mTaken.constFind(folded);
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
