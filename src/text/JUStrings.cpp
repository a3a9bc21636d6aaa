/*
 * Keeps an ordered list of strings, each paired with an object pointer, in a TStringList that the
 * list either owns or borrows, and offers editing, name=value access, searching, text and file
 * conversion and three sorts on top of it. Items made from text carry a line mark: "\r\n" where a
 * line break ended the line, or kEndMark at the text's end. AddText makes these marks, and
 * GetTextStr turns them back into text with a chosen line end. Many edits end in Changed, which
 * calls OnChange when it is set; Clear, Assign from a TStringList and AddStrings from a
 * TStringList do not. InsertObject's failures stay in F_Error until TakeError reads them. The
 * sorts compare items through a comparator given the list and two indexes, and each item's object
 * moves with its string.
 */
#include "text/JUStrings.h"

#include <new>
#include <utility>

namespace velv {

namespace {

// Only a–z are raised, so other letters such as "é" keep their case.
QString AsciiUpper(QString s)
{
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
    return s;
}

// Every code unit up to the space counts, control characters such as tab and NUL included.
bool IsNameTrimmed(QChar c)
{
    return c <= u' ';
}

// An all-blank name gives an empty string, because b meets e in the first loop.
QString TrimName(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsNameTrimmed(s[b]))
        ++b;
    while (e > b && IsNameTrimmed(s[e - 1]))
        --e;
    return s.sliced(b, e - b).toString();
}

} // namespace

// ---- Line marks -------------------------------------------------------------------------

bool HasEndMark(QStringView s)
{
    return !s.isEmpty() && s.back() == kEndMark;
}

bool HasBreakMark(QStringView s)
{
    // Only CR LF counts as a break mark; a lone "\n" at the end does not.
    return s.endsWith(u"\r\n");
}

bool HasLineMark(QStringView s)
{
    return HasEndMark(s) || HasBreakMark(s);
}

QString StripBreakMark(const QString& s)
{
    return HasBreakMark(s) ? s.first(s.size() - 2) : s;
}

QString StripLineMark(const QString& s)
{
    // Drops one character whichever mark is present, so "ab\r\n" becomes "ab\r"; StripLineMarks
    // removes the whole break.
    return HasLineMark(s) ? s.first(s.size() - 1) : s;
}

QString StripLineMarks(const QString& s)
{
    return VisibleText(s).toString();
}

QStringView VisibleText(QStringView s)
{
    // Once the break is gone, an end mark still left before it is dropped too: "a" + kEndMark +
    // "\r\n" gives "a".
    if (HasBreakMark(s)) s.chop(2);
    if (HasLineMark(s)) s.chop(1);
    return s;
}

// ---- TJUStrings ---------------------------------------------------------------------------

TJUStrings::TJUStrings() : FList(new TStringList), F_bListFree(true) {}

// Only the null case sets F_bListFree, marking the fresh list as owned; a given list is used in
// place, and its case sensitivity is copied.
TJUStrings::TJUStrings(TStringList* list)
{
    if (list) {
        FList = list;
        F_bCaseSensitive = list->CaseSensitive;
    } else {
        FList = new TStringList;
        F_bListFree = true;
    }
}

// An attached list is left as it is, objects included.
TJUStrings::~TJUStrings()
{
    if (F_bListFree) {
        Clear();
        delete FList;
    }
}

QByteArray TJUStrings::EncodeAnsiEx(QStringView text) const
{
    return velv::EncodeAnsiEx(text);
}

QString TJUStrings::DecodeAnsiEx(QByteArrayView bytes) const
{
    return velv::DecodeAnsiEx(bytes);
}

// An index out of range answers an empty string rather than failing.
QString TJUStrings::Get(qsizetype i) const
{
    return InRange(i) ? FList->strings.at(i) : QString();
}

// Writes outside the range are ignored, as PutObject does.
void TJUStrings::Put(qsizetype i, const QString& s)
{
    if (InRange(i)) FList->strings[i] = s;
}

QObject* TJUStrings::GetObject(qsizetype i) const
{
    return InRange(i) ? FList->objects.at(i) : nullptr;
}

void TJUStrings::PutObject(qsizetype i, QObject* obj)
{
    if (InRange(i)) FList->objects[i] = obj;
}

// Both parallel lists reserve together; the count does not change.
void TJUStrings::SetCapacity(qsizetype n)
{
    FList->strings.reserve(n);
    FList->objects.reserve(n);
}

void TJUStrings::Changed()
{
    if (OnChange) OnChange(this);
}

// Needs i in range. The slot is nulled so that a later Clear or Delete does not delete the same
// object twice.
void TJUStrings::FreeObject(qsizetype i)
{
    if (!F_bObjectsFree) return;
    delete FList->objects[i];
    FList->objects[i] = nullptr;
}

qsizetype TJUStrings::AddObject(const QString& s, QObject* obj)
{
    InsertObject(Count(), s, obj);
    return Count() - 1;
}

// In a sorted list that refuses duplicates, the caller's index is replaced by Find's insertion
// point; otherwise it is clamped, so -3 inserts at 0 and anything past the end appends.
bool TJUStrings::InsertObject(qsizetype i, const QString& s, QObject* obj)
{
    if (F_bSorted && F_Duplicates != dupAccept) {
        // dupError records Duplicate; the other refusing setting just answers false with no error.
        if (Find(s, i)) return F_Duplicates == dupError ? Fail(TListError::Duplicate) : false;
    } else {
        i = std::clamp<qsizetype>(i, 0, Count());
    }
    try {
        FList->insert(i, s, obj);
    } catch (const std::bad_alloc&) {
        return Fail(TListError::TooLarge);
    } catch (...) {
        return Fail(TListError::Failed);
    }
    Changed();
    return true;
}

bool TJUStrings::Fail(TListError error)
{
    // Only the first failure is kept until TakeError; the answer is false, so callers can return
    // it directly.
    if (F_Error == TListError::None) F_Error = error;
    return false;
}

TListError TJUStrings::TakeError()
{
    return std::exchange(F_Error, TListError::None);
}

qsizetype TJUStrings::AddName(const QString& name, const QString& value)
{
    // Unlike F_SetValue, the name is joined untrimmed.
    return Add(name + u'=' + value);
}

void TJUStrings::Delete(qsizetype i)
{
    if (!InRange(i)) return;
    // The object is freed while index i still names it.
    FreeObject(i);
    FList->strings.removeAt(i);
    FList->objects.removeAt(i);
    Changed();
}

void TJUStrings::DeleteRange(qsizetype i, qsizetype n)
{
    // Both bounds clamp: i 5 and n 10 on eight items delete items 5 to 7.
    i = std::clamp<qsizetype>(i, 0, Count());
    n = std::clamp<qsizetype>(n, 0, Count() - i);
    if (n == 0) return;
    for (qsizetype k = i; k < i + n; ++k)
        FreeObject(k);
    FList->strings.remove(i, n);
    FList->objects.remove(i, n);
    Changed();
}

void TJUStrings::ReplaceItems(qsizetype i, qsizetype n, const QStringList& items)
{
    i = std::clamp<qsizetype>(i, 0, Count());
    n = std::clamp<qsizetype>(n, 0, Count() - i);
    // Every replaced slot loses its object; new items get null objects.
    for (qsizetype k = i; k < i + n; ++k)
        FreeObject(k);
    // With n 2 and three items, two slots are overwritten and one is inserted after them; with n 3
    // and one item, one is overwritten and two are removed.
    const qsizetype common = std::min(n, items.size());
    for (qsizetype k = 0; k < common; ++k) {
        FList->strings[i + k] = items.at(k);
        FList->objects[i + k] = nullptr;
    }
    if (items.size() > n) {
        const qsizetype extra = items.size() - n;
        // Blank slots are inserted first and filled next, so the strings and objects lists keep
        // the same length.
        FList->strings.insert(i + common, extra, QString());
        FList->objects.insert(i + common, extra, nullptr);
        for (qsizetype k = common; k < items.size(); ++k)
            FList->strings[i + k] = items.at(k);
    } else if (n > items.size()) {
        FList->strings.remove(i + common, n - common);
        FList->objects.remove(i + common, n - common);
    }
    Changed();
}

void TJUStrings::Clear()
{
    // Objects are freed only when the list owns them, and no change is signalled.
    if (F_bObjectsFree)
        for (qsizetype i = Count() - 1; i >= 0; --i)
            FreeObject(i);
    FList->clear();
}

void TJUStrings::Exchange(qsizetype i, qsizetype j)
{
    if (!InRange(i) || !InRange(j)) return;
    // Both lists are swapped so each string keeps its object.
    FList->strings.swapItemsAt(i, j);
    FList->objects.swapItemsAt(i, j);
    Changed();
}

void TJUStrings::Move(qsizetype from, qsizetype to)
{
    if (!InRange(from) || !InRange(to)) return;
    FList->strings.move(from, to);
    FList->objects.move(from, to);
    Changed();
}

void TJUStrings::Reverse()
{
    const qsizetype n = Count();
    // Takes n/2 swaps; the middle item of an odd count stays, and each swap signals a change.
    for (qsizetype k = 0; k < n / 2; ++k)
        Exchange(k, n - 1 - k);
}

void TJUStrings::Assign(const TStringList& other)
{
    if (Count() > 0) Clear();
    // Object pointers are copied, so both lists point to the same objects.
    FList->strings = other.strings;
    FList->objects = other.objects;
}

void TJUStrings::Assign(const TJUStrings& other)
{
    // Clearing itself first would lose the source.
    if (&other == this) return;
    Clear();
    AddStrings(other);
}

void TJUStrings::AddStrings(const TStringList& other)
{
    // One hundred extra slots are reserved beyond the new count.
    SetCapacity(Count() + other.count() + 100);
    FList->strings.append(other.strings);
    FList->objects.append(other.objects);
}

void TJUStrings::AddStrings(const QStringList& other)
{
    SetCapacity(Count() + other.size() + 100);
    FList->strings.append(other);
    // Objects are padded with nulls up to the strings' new length.
    FList->objects.resize(FList->strings.size(), nullptr);
}

void TJUStrings::AddStrings(const TJUStrings& other)
{
    const QStringList copy = other.FList->strings; // `other` may be this list
    SetCapacity(Count() + copy.size() + 100);
    BeginUpdate();
    for (const QString& s : copy)
        Add(s);
    EndUpdate();
}

void TJUStrings::AddStrings(qsizetype n)
{
    if (n <= 0) return;
    SetCapacity(Count() + n + 100);
    // Blank items with null objects are appended directly, with no change signal.
    for (qsizetype k = 0; k < n; ++k)
        FList->append(QString(), nullptr);
}

void TJUStrings::InsertStrings(qsizetype i, const TStringList& other)
{
    i = std::clamp<qsizetype>(i, 0, Count());
    const TStringList copy = other;
    // Inserting from the last item back at one index keeps the order: A and B inserted at 2 give B
    // at 2, then A at 2 ahead of it.
    for (qsizetype k = copy.count() - 1; k >= 0; --k)
        FList->insert(i, copy.strings.at(k), copy.objects.at(k));
}

void TJUStrings::InsertStrings(qsizetype i, const TJUStrings& other)
{
    i = std::clamp<qsizetype>(i, 0, Count());
    // Copied because `other` may be this list.
    const QStringList copy = other.FList->strings;
    BeginUpdate();
    for (qsizetype k = copy.size() - 1; k >= 0; --k)
        Insert(i, copy.at(k));
    EndUpdate();
}

bool TJUStrings::Equals(const TJUStrings& other) const
{
    // This list's case setting applies to both sides; objects are not compared.
    if (Count() != other.Count()) return false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (LocaleCompare(Get(i), other.Get(i), F_bCaseSensitive) != 0) return false;
    return true;
}

void TJUStrings::RemoveAdjacentDuplicates()
{
    // Walking from the end leaves unvisited indexes in place after a delete. Only neighbours are
    // compared, so "a","a","b","a" becomes "a","b","a".
    for (qsizetype i = Count() - 1; i > 0; --i)
        if (DefaultCompare(*this, i - 1, i) == 0) Delete(i);
}

void TJUStrings::Attach(TStringList* list)
{
    // Null keeps an owned list but empties it, or trades a borrowed list for a new owned one.
    if (!list) {
        if (F_bListFree) {
            Clear();
        } else {
            FList = new TStringList;
            F_bListFree = true;
        }
        return;
    }
    if (list == FList) return;
    // An owned list is emptied and freed before the new list is borrowed.
    if (F_bListFree) {
        Clear();
        delete FList;
    }
    FList = list;
    F_bListFree = false;
}

void TJUStrings::Detach()
{
    // The attached list belongs to someone else: it is let go whole, never emptied.
    if (F_bListFree) {
        Clear();
        return;
    }
    // The borrowed list keeps its contents; a fresh owned list takes its place.
    FList = new TStringList;
    F_bListFree = true;
}

// ---- Searching ------------------------------------------------------------------------

bool TJUStrings::Find(const QString& s, qsizetype& index) const
{
    // A linear scan that assumes ascending order: it stops at the first greater item and gives its
    // index as the insertion point, so "c" in "b","d" answers false with index 1, and past the end
    // gives Count().
    for (qsizetype i = 0; i < Count(); ++i) {
        const int c = LocaleCompare(FList->strings.at(i), s, F_bCaseSensitive);
        if (c == 0) {
            index = i;
            return true;
        }
        if (c > 0) {
            index = i;
            return false;
        }
    }
    index = Count();
    return false;
}

qsizetype TJUStrings::IndexOf(const QString& s, qsizetype start) const
{
    // A negative start counts as 0; -1 means no match.
    for (qsizetype i = std::max<qsizetype>(start, 0); i < Count(); ++i)
        if (LocaleCompare(FList->strings.at(i), s, F_bCaseSensitive) == 0) return i;
    return -1;
}

qsizetype TJUStrings::SearchFrom(const QString& s, qsizetype start, bool headOnly) const
{
    // Without case: the text upper-cased in full, each item in its ASCII letters only.
    const QString wanted = F_bCaseSensitive ? s : s.toUpper();
    for (qsizetype i = std::max<qsizetype>(start, 0); i < Count(); ++i) {
        const QString& raw = FList->strings.at(i);
        const QString item = F_bCaseSensitive ? raw : AsciiUpper(raw);
        // headOnly matches at the start of an item; otherwise anywhere in it.
        if (headOnly ? item.startsWith(wanted) : item.contains(wanted)) return i;
    }
    return -1;
}

qsizetype TJUStrings::InStringOf(const QString& s, qsizetype start) const
{
    return SearchFrom(s, start, false);
}

qsizetype TJUStrings::InHeadStringOf(const QString& s, qsizetype start) const
{
    return SearchFrom(s, start, true);
}

QString TJUStrings::F_GetName(qsizetype i) const
{
    const QString item = Get(i);
    const qsizetype eq = item.indexOf(u'=');
    // No '=' or a leading '=' gives an empty name; "  key =v" gives "key".
    if (eq <= 0) return {};
    return TrimName(QStringView(item).first(eq));
}

qsizetype TJUStrings::IndexOfName(const QString& name, qsizetype start) const
{
    // Names compare without case, whatever F_bCaseSensitive says.
    for (qsizetype i = std::max<qsizetype>(start, 0); i < Count(); ++i)
        if (F_GetName(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString TJUStrings::F_GetValue(const QString& name) const
{
    const qsizetype i = IndexOfName(name);
    if (i < 0) return {};
    const QString item = Get(i);
    const qsizetype eq = item.indexOf(u'=');
    // An empty name matches an item without '=' (its name is empty too), and then the whole item
    // is the value.
    return eq < 0 ? item : item.mid(eq + 1);
}

void TJUStrings::F_SetValue(const QString& name, const QString& value)
{
    const QString trimmed = TrimName(name);
    const QString item = trimmed + u'=' + value;
    const qsizetype i = IndexOfName(trimmed);
    // Only the first item with that name is replaced; with none, the pair is appended.
    if (i >= 0)
        Put(i, item);
    else
        Add(item);
}

// ---- Text ---------------------------------------------------------------------------------

void TJUStrings::SetText(const QString& text)
{
    // Clear does not signal, but the items AddText adds do.
    Clear();
    AddText(text);
}

void TJUStrings::AddText(const QString& text)
{
    BeginUpdate();
    const qsizetype n = text.size();
    qsizetype pos = 0;
    bool sawCR = false;
    bool sawLF = false;
    bool appended = false;
    bool lastHadBreak = false;
    // Reading stops at the first kEndMark in the text, and the rest is ignored.
    while (pos < n && text[pos] != kEndMark) {
        qsizetype end = pos;
        while (end < n && text[end] != u'\r' && text[end] != u'\n' && text[end] != kEndMark)
            ++end;
        const bool byBreak = end < n && text[end] != kEndMark;
        const qsizetype before = Count();
        // "a\nb" gives "a\r\n" and "b" + kEndMark: every break, whatever its characters, is stored
        // as CR LF.
        Add(text.sliced(pos, end - pos) + (byBreak ? QStringLiteral("\r\n") : QString(kEndMark)));
        appended = true;
        lastHadBreak = byBreak;
        // OnAdd gets the new item's index and its text length plus one, for lines that are not
        // empty.
        if (end > pos && OnAdd) OnAdd(this, before, qint64(end - pos) + 1);
        pos = end;
        if (!byBreak) break;
        // CR then LF is consumed as one break; "\r\r" leaves an empty line between.
        if (text[pos] == u'\r') {
            sawCR = true;
            ++pos;
        }
        if (pos < n && text[pos] == u'\n') {
            sawLF = true;
            ++pos;
        }
    }
    // After a final break, or for empty text, an item holding only kEndMark closes the list.
    if (lastHadBreak || !appended) Add(QString(kEndMark));
    // Only CR gives nlCR and only LF gives nlLF; both, CR LF, mixed breaks or none give nlCRLF.
    F_nlNewLine = sawCR && !sawLF ? nlCR : sawLF && !sawCR ? nlLF : nlCRLF;
    EndUpdate();
}

QString TJUStrings::GetTextStr(TEOLCode eol) const
{
    const qsizetype n = Count();
    if (n == 0) return {};
    const QString eolText = EolString(eol);
    const QStringList& items = FList->strings;
    qsizetype total = items.at(n - 1).size();
    // Each break counts its eol length instead of two; "a\r\n" plus kEndMark with nlLF gives 1 + 3
    // - 1 = 3, and the output "a\n" is 3 - 1 long because the last mark is dropped.
    for (qsizetype i = 0; i + 1 < n; ++i)
        total += items.at(i).size() + (HasBreakMark(items.at(i)) ? eolText.size() - 2 : 0);
    // A list holding just the end mark yields empty text.
    if (total <= 1) return {};
    QString out;
    out.reserve(total - 1);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        const QString& item = items.at(i);
        if (HasBreakMark(item)) {
            out += QStringView(item).chopped(2);
            out += eolText;
        } else {
            // An item without a break mark, such as a kEndMark in mid-list, is copied whole.
            out += item;
        }
    }
    // The last item's mark is dropped; an empty last item has none.
    if (!items.at(n - 1).isEmpty()) out += QStringView(items.at(n - 1)).chopped(1);
    return out;
}

void TJUStrings::SetTextStr2(qsizetype& index, const QString& text)
{
    BeginUpdate();
    // Lines keep the break characters they had, and no kEndMark is added. On return, index names
    // the last line inserted: index 2 with "a\nb" puts "a\n" at 2, "b" at 3, and leaves 3.
    index = std::clamp<qsizetype>(index, 0, Count());
    qsizetype pos = 0;
    bool first = true;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        if (end < text.size()) {
            if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
            ++end;
        }
        if (!first) ++index;
        Insert(index, text.sliced(pos, end - pos));
        first = false;
        pos = end;
    }
    EndUpdate();
}

QString TJUStrings::CommaText()
{
    // The delimiter and quote settings are swapped in only for this call and restored afterwards.
    const QString delimiter = F_sDelimiter;
    const QString quote = F_sQuoteChar;
    F_sDelimiter = QStringLiteral(",");
    F_sQuoteChar = QStringLiteral("\"");
    const QString out = DelimitedText();
    F_sDelimiter = delimiter;
    F_sQuoteChar = quote;
    return out;
}

QString TJUStrings::DelimitedText() const
{
    // A single empty item becomes two quote characters, unlike an empty list, which gives empty
    // text.
    if (Count() == 1 && Get(0).isEmpty()) return F_sQuoteChar + F_sQuoteChar;
    QString out;
    for (qsizetype i = 0; i < Count(); ++i) {
        const QString& item = FList->strings.at(i);
        // Items with a blank or control character, the delimiter or the quote are quoted, their
        // inner quotes doubled: items `a b` and `c` give `"a b",c`.
        const bool quote =
            std::any_of(item.begin(), item.end(), [](QChar c) { return c <= u' '; }) ||
            (!F_sDelimiter.isEmpty() && item.contains(F_sDelimiter)) ||
            (!F_sQuoteChar.isEmpty() && item.contains(F_sQuoteChar));
        if (i > 0) out += F_sDelimiter;
        if (quote) {
            QString inner = item;
            if (!F_sQuoteChar.isEmpty()) inner.replace(F_sQuoteChar, F_sQuoteChar + F_sQuoteChar);
            out += F_sQuoteChar + inner + F_sQuoteChar;
        } else {
            out += item;
        }
    }
    return out;
}

void TJUStrings::AddFile(const QString& path)
{
    // The detected code is not kept, and F_cdCharCode stays as it was.
    TCharCode code = cdAuto;
    qint64 size = -1;
    AddText(ReadTextFile(path, code, size));
}

void TJUStrings::AddFile(const TJUStrings& paths)
{
    // Copied because `paths` may be this list.
    const QStringList copy = paths.FList->strings;
    for (const QString& path : copy)
        AddFile(path);
}

const QList<QByteArray>& TJUStrings::AnsiStrings()
{
    // All four of these getters refill the same F_slOut, so a returned reference changes with the
    // next call of any of them.
    F_slOut.clear();
    for (const QString& s : FList->strings)
        F_slOut.append(EncodeAnsiEx(s));
    return F_slOut;
}

const QList<QByteArray>& TJUStrings::AnsiExStrings()
{
    F_slOut.clear();
    for (const QString& s : FList->strings)
        F_slOut.append(velv::EncodeAnsiEx(s));
    return F_slOut;
}

const QList<QByteArray>& TJUStrings::Utf7Strings()
{
    F_slOut.clear();
    // Each item is encoded on its own.
    for (const QString& s : FList->strings)
        F_slOut.append(EncodeText(s, cdUTF_7));
    return F_slOut;
}

const QList<QByteArray>& TJUStrings::Utf8Strings()
{
    F_slOut.clear();
    for (const QString& s : FList->strings)
        F_slOut.append(s.toUtf8());
    return F_slOut;
}

// ---- Files --------------------------------------------------------------------------------

void TJUStrings::LoadFromFile(const QString& path)
{
    TCharCode code = cdAuto;
    LoadFromFile(path, code);
}

void TJUStrings::LoadFromFile(const QString& path, TCharCode& code)
{
    qint64 size = -1;
    const QString text = ReadTextFile(path, code, size);
    // F_cdCharCode gets the code actually used, which may be cdBIN or cdNull.
    F_cdCharCode = code;
    SetText(text);
}

void TJUStrings::LoadFromFile(const QString& path, TCharCode& code, qint64 size)
{
    // `size` limits how many bytes are read.
    const QString text = ReadTextFile(path, code, size);
    SetText(text);
    F_cdCharCode = code;
}

bool TJUStrings::SaveToFile(const QString& path, TCharCode code, TEOLCode eol)
{
    // The text is joined with `eol` first; cdAuto lets WriteTextFile choose CP932 or UTF-8 with
    // signature.
    return WriteTextFile(path, GetTextStr(eol), code);
}

// ---- Sorting ------------------------------------------------------------------------------

int TJUStrings::DefaultCompare(TJUStrings& list, qsizetype i, qsizetype j)
{
    // An index out of range compares as an empty string, through Get.
    return LocaleCompare(list.Get(i), list.Get(j), list.F_bCaseSensitive);
}

int TJUStrings::FileCompare(TJUStrings& list, qsizetype i, qsizetype j)
{
    // Ignores F_bCaseSensitive.
    return ComparePaths(list.Get(i), list.Get(j));
}

void TJUStrings::SetSorted(bool on)
{
    // Turning on sorts now and, unless duplicates are accepted, drops equal neighbours; turning
    // off leaves the order as it is.
    if (on) {
        MergeSort();
        if (F_Duplicates != dupAccept) RemoveAdjacentDuplicates();
    }
    F_bSorted = on;
}

void TJUStrings::MergeSortIndexes(QList<qsizetype>& idx, qsizetype lo, qsizetype hi,
                                  QList<qsizetype>& tmp, const TMyWStringsSortCompare& cmp)
{
    // Every call counts, leaves included, and the count appears in the progress message.
    ++F_iSortDepth;
    F_sProgressMsg = QStringLiteral("リストのソート中 [%1]").arg(F_iSortDepth);
    const qsizetype n = hi - lo;
    // Ranges are half-open, so 0 or 1 positions are already sorted.
    if (n < 2) return;
    const qsizetype mid = lo + n / 2;
    MergeSortIndexes(idx, lo, mid, tmp, cmp);
    MergeSortIndexes(idx, mid, hi, tmp, cmp);
    qsizetype a = lo;
    qsizetype b = mid;
    qsizetype out = lo;
    // Taking from the second half only on a positive comparison keeps equal items in order.
    while (a < mid && b < hi)
        tmp[out++] = cmp(*this, idx[a], idx[b]) > 0 ? idx[b++] : idx[a++];
    while (a < mid)
        tmp[out++] = idx[a++];
    while (b < hi)
        tmp[out++] = idx[b++];
    // Only [lo, hi) of tmp is merged, so just that part is copied back.
    std::copy(tmp.begin() + lo, tmp.begin() + hi, idx.begin() + lo);
}

void TJUStrings::MergeSort(qsizetype start, qsizetype end, const TMyWStringsSortCompare& cmp)
{
    F_sProgressMsg.clear();
    F_iSortDepth = 0;
    start = std::max<qsizetype>(start, 0);
    // `end` is inclusive and clamped to the last index: 0 to 9 on five items sorts indexes 0 to 4.
    end = std::min<qsizetype>(end, Count() - 1);
    if (end - start < 1) return;
    QList<qsizetype> idx(end - start + 1);
    for (qsizetype k = 0; k < idx.size(); ++k)
        idx[k] = start + k;
    QList<qsizetype> tmp(idx.size());
    MergeSortIndexes(idx, 0, idx.size(), tmp, cmp);
    TStringList sorted;
    sorted.strings.reserve(idx.size());
    sorted.objects.reserve(idx.size());
    // Sorting indexes first and gathering afterwards moves each object with its string; no change
    // is signalled.
    for (qsizetype k : idx)
        sorted.append(FList->strings.at(k), FList->objects.at(k));
    for (qsizetype k = 0; k < idx.size(); ++k) {
        FList->strings[start + k] = sorted.strings.at(k);
        FList->objects[start + k] = sorted.objects.at(k);
    }
}

void TJUStrings::MergeSort(const TMyWStringsSortCompare& cmp, bool unique)
{
    BeginUpdate();
    // Sorts the whole list.
    MergeSort(0, Count() - 1, cmp);
    if (unique) RemoveAdjacentDuplicates();
    EndUpdate();
}

void TJUStrings::QuickSortRange(qsizetype l, qsizetype r, const TMyWStringsSortCompare& cmp)
{
    qsizetype i = l;
    do {
        i = l;
        qsizetype j = r;
        // The pivot is compared by index, so p must follow its item whenever a swap moves it.
        qsizetype p = (l + r) / 2;
        do {
            while (cmp(*this, i, p) < 0)
                ++i;
            while (cmp(*this, j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j) Exchange(i, j);
                // If the pivot's item moved to j, p moves to j, and the other way round.
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        // Recurses on the left part and loops on the right.
        if (l < j) QuickSortRange(l, j, cmp);
        l = i;
    } while (i < r);
}

void TJUStrings::QuickSort(const TMyWStringsSortCompare& cmp, bool unique)
{
    if (Count() > 1) {
        BeginUpdate();
        QuickSortRange(0, Count() - 1, cmp);
        EndUpdate();
    }
    // With unique, equal neighbours are removed after sorting.
    if (unique) RemoveAdjacentDuplicates();
}

void TJUStrings::InsertionSort(const TMyWStringsSortCompare& cmp, bool unique)
{
    if (Count() < 2) return;
    BeginUpdate();
    for (qsizetype i = 1; i < Count(); ++i) {
        // The item moves back until a smaller one precedes it.
        for (qsizetype k = i; k > 0; --k) {
            const int c = cmp(*this, k - 1, k);
            if (c < 0) break;
            if (c == 0) {
                if (unique) {
                    Delete(k);
                    // After deleting, i steps back so the item now at i is not skipped:
                    // "b","a","b" becomes "a","b".
                    --i;
                }
                break;
            }
            Exchange(k - 1, k);
        }
    }
    EndUpdate();
}

} // namespace velv
