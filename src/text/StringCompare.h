#pragma once
// The orders of the string list and of file names: the user's collation, and the natural
// order in which "file2" comes before "file10".

#include <QStringView>

namespace velv {

// file2 < file10; case is ignored; a longer string that compares equal sorts first.
int CompareNatural(QStringView a, QStringView b);
// Folder part first, then name part, each with CompareNatural.
int ComparePaths(QStringView a, QStringView b);
// Locale-aware comparison (the user's collation, or the root collation under "C").
int LocaleCompare(QStringView a, QStringView b, bool caseSensitive);

} // namespace velv
