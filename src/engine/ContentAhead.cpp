/*
 * Hints the reads of small, to-be-copied files just ahead of the current copy.
 */
#include "engine/ContentAhead.h"

#include <algorithm>

namespace velv {

void ContentAhead::Before(qsizetype i)
{
    // mNext never moves back, so each entry is looked at once; Before(3) considers entries 4 to
    // 11.
    mNext = std::max(mNext, i + 1);
    for (; mNext < mSources.size() && mNext <= i + kFiles; ++mNext) {
        const FolderEntry& e = mSources[mNext];
        if (e.isFile && e.size <= kLargest && mCopied(e)) HintWillRead(mS + e.name);
    }
}

} // namespace velv
