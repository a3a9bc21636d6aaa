#include "text/StringCompare.h"

#include <QLocale>
#include <memory>
#include <unicode/ucol.h>

namespace velv {

namespace {

using CollatorPtr = std::unique_ptr<UCollator, decltype(&ucol_close)>;

// One collator per strength and thread: opening one costs far more than a comparison.
UCollator* Collator(UCollationStrength strength)
{
    thread_local CollatorPtr collators[3] = {
        {nullptr, &ucol_close}, {nullptr, &ucol_close}, {nullptr, &ucol_close}};
    const int slot = strength == UCOL_PRIMARY ? 0 : strength == UCOL_SECONDARY ? 1 : 2;
    if (!collators[slot]) {
        // Under the "C" locale ICU would pick a collation that sorts by code point and
        // cannot ignore case; the root collation is the neutral choice there.
        QString name = QLocale::system().name();
        if (name == u"C" || name.isEmpty()) name.clear();
        UErrorCode err = U_ZERO_ERROR;
        collators[slot].reset(ucol_open(name.toLatin1().constData(), &err));
        if (U_FAILURE(err)) {
            err = U_ZERO_ERROR;
            collators[slot].reset(ucol_open("", &err));
        }
        if (collators[slot]) ucol_setStrength(collators[slot].get(), strength);
    }
    return collators[slot].get();
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

int Collate(QStringView a, QStringView b, UCollationStrength strength)
{
    UCollator* col = Collator(strength);
    if (!col) return Sign(a.compare(b, Qt::CaseInsensitive));
    const UCollationResult r =
        ucol_strcoll(col, reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                     reinterpret_cast<const UChar*>(b.data()), int32_t(b.size()));
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

struct NaturalParts
{
    QStringView head, digits, rest;
};

NaturalParts SplitNatural(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && !IsAsciiDigit(s[i]))
        ++i;
    qsizetype j = i;
    while (j < s.size() && IsAsciiDigit(s[j]))
        ++j;
    return {s.first(i), s.sliced(i, j - i), s.sliced(j)};
}

// Equal under the collator but not the same text: the longer one sorts first.
int LongerFirst(QStringView a, QStringView b)
{
    if (a.size() != b.size()) return a.size() > b.size() ? -1 : 1;
    return Sign(a.compare(b));
}

} // namespace

int LocaleCompare(QStringView a, QStringView b, bool caseSensitive)
{
    if (caseSensitive) return Collate(a, b, UCOL_TERTIARY);
    const int r = Collate(a, b, UCOL_SECONDARY);
    if (r != 0) return r;
    // The secondary strength also ignores width and kana type: "ＡＢＣ" and "abc", "ファイル"
    // and "ふぁいる" are different texts. Only case may be ignored.
    return Sign(a.toString().toCaseFolded().compare(b.toString().toCaseFolded()));
}

int CompareNatural(QStringView a, QStringView b)
{
    // Equal numbers continue with the rest of both strings; a loop, not recursion, so a
    // long run of alternating letters and digits cannot exhaust the stack.
    for (;;) {
        if (a.isEmpty() && b.isEmpty()) return 0;
        if (b.isEmpty()) return 1;
        if (a.isEmpty()) return -1;
        const int c = Collate(a, b, UCOL_SECONDARY);
        if (c == 0) return a.toString().toUpper() == b.toString().toUpper() ? 0 : LongerFirst(a, b);
        const NaturalParts pa = SplitNatural(a);
        const NaturalParts pb = SplitNatural(b);
        if (pa.head.isEmpty() != pb.head.isEmpty()) return c;
        const int h = Collate(pa.head, pb.head, UCOL_PRIMARY);
        if (h != 0) return h;
        if (pa.head.toString().toUpper() != pb.head.toString().toUpper())
            return LongerFirst(pa.head, pb.head);
        if (pa.digits.isEmpty() && pb.digits.isEmpty()) return 0;
        if (pb.digits.isEmpty()) return 1;
        if (pa.digits.isEmpty()) return -1;
        bool okA = false;
        bool okB = false;
        const qint64 na = pa.digits.toLongLong(&okA);
        const qint64 nb = pb.digits.toLongLong(&okB);
        if (!okA || !okB) return c;
        if (na != nb) return na < nb ? -1 : 1;
        a = pa.rest;
        b = pb.rest;
    }
}

int ComparePaths(QStringView a, QStringView b)
{
    if (a == b) return 0;
    const auto split = [](QStringView p) -> std::pair<QStringView, QStringView> {
        for (qsizetype i = p.size() - 1; i >= 0; --i) {
            if (p[i] == u':') return {p.first(i + 1), p.sliced(i + 1)};
            if (p[i] == u'\\' || p[i] == u'/') return {p.first(i), p.sliced(i + 1)};
        }
        return {QStringView(), p};
    };
    const auto [folderA, nameA] = split(a);
    const auto [folderB, nameB] = split(b);
    const int c = CompareNatural(folderA, folderB);
    return c != 0 ? c : CompareNatural(nameA, nameB);
}

} // namespace velv
