#include "dialogs/RestoreQuestions.h"

#include "dialogs/DirSelectForm.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace velv {

namespace {

QString FolderOf(const QString& path)
{
    return path.left(path.lastIndexOf(u'/') + 1);
}

} // namespace

QList<RestoreItem> PlanElsewhere(QWidget* parent, const QStringList& files, const TDataRec& rec)
{
    if (files.isEmpty()) return {};
    // The chooser starts where the file belongs, or as near as still exists: a missing
    // start folder would only bring a complaint before the user has chosen anything.
    QString folder = FolderOf(files.first());
    for (const QString& near : {rec.TagetDir, FolderOf(RestoreDestination(files.first(), rec))})
        if (!near.isEmpty() && FolderExists(near)) folder = near;
    if (!TDirSelectForm::Choose(parent, folder)) return {};
    // A copy over itself would only risk the saved copy.
    if (folder.compare(FolderOf(files.first()), Qt::CaseInsensitive) == 0) {
        InfoBox(QStringLiteral("復元元と同じﾌｫﾙﾀﾞには復元できません。"));
        return {};
    }
    QList<RestoreItem> plan = RestorePlanInto(files, folder, rec);
    QStringList present;
    for (const RestoreItem& item : std::as_const(plan))
        if (ProbePath(item.destination) != Existence::Missing) present.append(item.destination);
    if (!present.isEmpty() &&
        AskYesNoSafe(RestoreNames(present) + u" は復元先にすでにあります。" + RestoreReplaceNote() +
                     u"よろしいですか?\r復元先: " + folder) != Answer::Yes)
        plan.removeIf([&](const RestoreItem& item) { return present.contains(item.destination); });
    return plan;
}

} // namespace velv
