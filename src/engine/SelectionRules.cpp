#include "engine/SelectionRules.h"

#include "engine/Pcre.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <iterator>

namespace velv {

namespace {

// Whether the list holds the name's extension (with its period, lowered; "." for a name
// without one) followed by a period or the list's end: ".tx" in a list does not take
// ".txt". Called for every file of a walk, so it allocates only to lower a name's case.
bool ListHoldsExtension(const QString& extensions, const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    QStringView ext = dot < 0 ? QStringView(u".") : QStringView(name).sliced(dot);
    QString lowered;
    if (std::any_of(ext.begin(), ext.end(),
                    [](QChar c) { return c.isSurrogate() || c.toLower() != c; })) {
        lowered = ext.toString().toLower();
        ext = lowered;
    }
    for (qsizetype p = extensions.indexOf(ext); p >= 0; p = extensions.indexOf(ext, p + 1)) {
        const qsizetype after = p + ext.size();
        if (after == extensions.size() || extensions.at(after) == u'.') return true;
    }
    return false;
}

QString Bracketed(const QString& text)
{
    return u'|' + text.toLower() + u'|';
}

void Warn(const WarningSink& warn, const QString& parent, const QString& name)
{
    if (warn) warn(u"   ** 対象から除外 ** " + parent + name + u'/');
}

// Asked of every file of a walk: the lengths are counted once, not on each comparison.
// Not constexpr: under the address sanitizer gcc cannot fold a global's address at compile time.
const QStringView kRecordName(kBackUpDataName, std::size(kBackUpDataName) - 1);
const QStringView kMarkerName(kSynchroDataName, std::size(kSynchroDataName) - 1);

bool IsStateName(QStringView name)
{
    return name == kRecordName || name == kMarkerName;
}

} // namespace

bool IsStateTempName(QStringView name)
{
    const QStringView written = WrittenNameOfTemp(name);
    return !written.isEmpty() && IsStateName(written);
}

bool MatchesFileFilter(const QString& name, const QString& extensions, bool taken)
{
    if (IsStateName(name) || IsStateTempName(name)) return false;
    // Without a list every file is taken, whatever the mode: the common case, spared the
    // look at the extension.
    if (extensions.isEmpty()) return true;
    const bool officeLock = name.startsWith(u"~$");
    const bool found = ListHoldsExtension(extensions, name);
    return !officeLock && found == taken;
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
    return kRevision.matches(name) || IsKeptRevisionFolderName(name);
}

bool IsKeptRevisionFolderName(QStringView name)
{
    // A control character is no name a user gave: such a folder is walked and judged as any.
    static const Regex kKept(QStringLiteral("^BackUp [0-9_]*[0-9][^0-9_\\x00-\\x1f]"));
    return kKept.matches(name);
}

bool ContainsRevisionFolderName(QStringView name)
{
    static const Regex kRevision(QStringLiteral("BackUp [0-9_]+"));
    return kRevision.matches(name);
}

} // namespace velv
