#include "engine/SelectionRules.h"

#include "engine/Pcre.h"

namespace velv {

namespace {

// Extension with its period, lowered, and closed by a period: "a.TXT" → ".txt.",
// "README" → "..". The closing period keeps ".tx" in a list from matching ".txt".
QString ClosedExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return QStringLiteral("..");
    return name.mid(dot).toLower() + u'.';
}

QString Bracketed(const QString& text)
{
    return u'|' + text.toLower() + u'|';
}

void Warn(const WarningSink& warn, const QString& parent, const QString& name)
{
    if (warn) warn(u"   ** 対象から除外 ** " + parent + name + u'/');
}

} // namespace

bool MatchesFileFilter(const QString& name, const QString& extensions, bool taken)
{
    if (name == kBackUpDataName || name == kSynchroDataName) return false;
    const bool officeLock = name.startsWith(u"~$");
    const bool found = QString(extensions + u'.').contains(ClosedExtension(name));
    if (!officeLock && found == taken) return true;
    return extensions.isEmpty();
}

bool IsSystemFolderName(const QString& name)
{
    static const QString kSystemFolders =
        QStringLiteral("|winnt|windows|program files|documents and settings|");
    return kSystemFolders.contains(Bracketed(name));
}

bool MatchesFolderFilter(const QString& firstLevel, const QString& deeperLevel,
                         const QString& parent, unsigned folderLevel, const QString& name,
                         const WarningSink& warn)
{
    const QString n = Bracketed(name);
    bool first = true;
    if (folderLevel == kLevelRootTaken)
        first = firstLevel.isEmpty() || Bracketed(firstLevel).contains(n);
    else if (folderLevel == kLevelRootExcluded)
        first = !Bracketed(firstLevel).contains(n);
    const bool deeper =
        folderLevel < 2 || deeperLevel.isEmpty() || !Bracketed(deeperLevel).contains(n);

    const bool hidden = name.startsWith(u'.');
    const bool answer = !IsSystemFolderName(name) && !hidden && first && deeper;
    if (!answer) Warn(warn, parent, name);
    return answer;
}

bool IsRevisionFolderName(QStringView name)
{
    // \z, not $: a name ending in a line feed is not a revision folder to delete.
    static const Regex kRevision(QStringLiteral("^BackUp [0-9_]+[0-9]\\z"));
    return kRevision.matches(name);
}

bool ContainsRevisionFolderName(QStringView name)
{
    static const Regex kRevision(QStringLiteral("BackUp [0-9_]+"));
    return kRevision.matches(name);
}

} // namespace velv
