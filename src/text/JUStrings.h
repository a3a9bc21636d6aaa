#pragma once
// TJUStrings: the line store of the text view and a general string list. Each item is a
// string with an optional object; text split into items keeps its line marks ("\r\n" at
// a paragraph end, U+0000 on the last line of the text, nothing on a piece that the view
// cut for word wrap). Loads and saves with a character code and a line-end kind.

#include "text/CharCode.h"
#include "text/StringCompare.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <concepts>
#include <cstdint>
#include <functional>

namespace velv {

// The plain list that TJUStrings wraps: strings, one object each, and its case rule.
struct TStringList
{
    QStringList strings;
    QList<QObject*> objects;
    bool CaseSensitive = false;
    int updateCount = 0;

    qsizetype count() const { return strings.size(); }
    void insert(qsizetype i, const QString& s, QObject* obj)
    {
        strings.insert(i, s);
        objects.insert(i, obj);
    }
    void append(const QString& s, QObject* obj)
    {
        strings.append(s);
        objects.append(obj);
    }
    void clear()
    {
        strings.clear();
        objects.clear();
    }
};

// Line marks.
inline constexpr QChar kEndMark = QChar(0);
bool HasEndMark(QStringView s);
bool HasBreakMark(QStringView s);
bool HasLineMark(QStringView s);
QString StripBreakMark(const QString& s);
QString StripLineMark(const QString& s);
// The visible text of a paragraph's last item.
QString StripLineMarks(const QString& s);
QStringView VisibleText(QStringView s);

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Why an item was not added. The list shows nothing itself: whoever asked for the change
// tells the user, after the operation, so no box opens while the list is half changed.
enum class TListError : std::uint8_t {
    None,
    Duplicate, // a sorted list with dupError refused an equal item
    TooLarge,  // memory ran out
    Failed,
};

class TJUStrings
{
public:
    using TMyWStringsSortCompare = std::function<int(TJUStrings& list, qsizetype i, qsizetype j)>;
    using TJUStringsOnAdd =
        std::function<void(TJUStrings* sender, qsizetype iCount, qint64 iLength)>;
    using TNotifyEvent = std::function<void(TJUStrings* sender)>;

    TJUStrings();
    // Wraps `list` without owning it and takes over its case rule.
    explicit TJUStrings(TStringList* list);
    virtual ~TJUStrings();
    TJUStrings(const TJUStrings&) = delete;
    TJUStrings& operator=(const TJUStrings&) = delete;

    // The 8-bit encoding hooks.
    virtual QByteArray EncodeAnsiEx(QStringView text) const;
    virtual QString DecodeAnsiEx(QByteArrayView bytes) const;

    // Item access; no operation fails on a bad index.
    QString Get(qsizetype i) const;
    void Put(qsizetype i, const QString& s);
    QObject* GetObject(qsizetype i) const;
    void PutObject(qsizetype i, QObject* obj);
    qsizetype Count() const { return FList ? FList->count() : 0; }
    qsizetype Capacity() const { return FList->strings.capacity(); }
    void SetCapacity(qsizetype n);
    QString operator[](qsizetype i) const { return Get(i); }

    qsizetype Add(const QString& s) { return AddObject(s, nullptr); }
    qsizetype AddObject(const QString& s, QObject* obj);
    void Append(const QString& s) { InsertObject(Count(), s, nullptr); }
    void Insert(qsizetype i, const QString& s) { InsertObject(i, s, nullptr); }
    // Answers whether the item was inserted (a sorted list may refuse a duplicate); why
    // not is kept for TakeError.
    bool InsertObject(qsizetype i, const QString& s, QObject* obj);
    // The first failure since the last call, and forgets it. Every operation that adds
    // items (Add, Insert, SetText, AddStrings, LoadFromFile, ...) can fail this way.
    TListError TakeError();
    qsizetype AddName(const QString& name, const QString& value);
    void Delete(qsizetype i);
    // Removes `n` items from `i` in one step (clamped to the list).
    void DeleteRange(qsizetype i, qsizetype n);
    void Clear();
    // Replaces `n` items from `i` by `items` in one step, without objects and without the
    // duplicates rule (the text view's edit primitive).
    void ReplaceItems(qsizetype i, qsizetype n, const QStringList& items);
    void Exchange(qsizetype i, qsizetype j);
    void Move(qsizetype from, qsizetype to);
    void Reverse();
    void BeginUpdate() { ++FList->updateCount; }
    void EndUpdate() { --FList->updateCount; }

    void Assign(const TStringList& other);
    void Assign(const TJUStrings& other);
    void AddStrings(const TStringList& other);
    void AddStrings(const QStringList& other);
    void AddStrings(const TJUStrings& other);
    void AddStrings(qsizetype n);
    void InsertStrings(qsizetype i, const TStringList& other);
    void InsertStrings(qsizetype i, const TJUStrings& other);
    bool Equals(const TJUStrings& other) const;
    void RemoveAdjacentDuplicates();
    void Attach(TStringList* list);
    void Detach();

    bool Find(const QString& s, qsizetype& index) const;
    qsizetype IndexOf(const QString& s, qsizetype start = 0) const;
    qsizetype InStringOf(const QString& s, qsizetype start = 0) const;
    qsizetype InHeadStringOf(const QString& s, qsizetype start = 0) const;
    qsizetype IndexOfName(const QString& name, qsizetype start = 0) const;
    QString Names(qsizetype i) const { return F_GetName(i); }
    QString Values(const QString& name) const { return F_GetValue(name); }
    void SetValues(const QString& name, const QString& value) { F_SetValue(name, value); }

    void SetText(const QString& text);
    void AddText(const QString& text);
    QString GetText() const { return GetTextStr(nlCRLF); }
    QString GetTextStr(TEOLCode eol) const;
    // Inserts the pieces of `text` at `index` as they are (each keeps its own line break);
    // `index` ends on the last inserted piece.
    void SetTextStr2(qsizetype& index, const QString& text);
    QString CommaText();
    QString DelimitedText() const;

    void AddFile(const QString& path);
    void AddFile(const TJUStrings& paths);
    const QList<QByteArray>& AnsiStrings();
    const QList<QByteArray>& AnsiExStrings();
    const QList<QByteArray>& Utf7Strings();
    const QList<QByteArray>& Utf8Strings();

    void LoadFromFile(const QString& path);
    void LoadFromFile(const QString& path, TCharCode& code);
    void LoadFromFile(const QString& path, TCharCode& code, qint64 size);
    bool SaveToFile(const QString& path) { return SaveToFile(path, F_cdCharCode, F_nlNewLine); }
    bool SaveToFile(const QString& path, TCharCode code)
    {
        return SaveToFile(path, code, F_nlNewLine);
    }
    bool SaveToFile(const QString& path, TCharCode code, TEOLCode eol);

    static int DefaultCompare(TJUStrings& list, qsizetype i, qsizetype j);
    static int FileCompare(TJUStrings& list, qsizetype i, qsizetype j);
    void Sort() { CustomSort(DefaultCompare); }
    void CustomSort(const TMyWStringsSortCompare& cmp) { MergeSort(cmp); }
    void MergeSort() { MergeSort(0, Count() - 1, DefaultCompare); }
    void MergeSort(const TMyWStringsSortCompare& cmp) { MergeSort(0, Count() - 1, cmp); }
    void MergeSort(qsizetype start, qsizetype end) { MergeSort(start, end, DefaultCompare); }
    void MergeSort(qsizetype start, qsizetype end, const TMyWStringsSortCompare& cmp);
    void MergeSort(const TMyWStringsSortCompare& cmp, bool unique);
    void QuickSort(const TMyWStringsSortCompare& cmp) { QuickSort(cmp, false); }
    void QuickSort(const TMyWStringsSortCompare& cmp, bool unique);
    // Only a real bool picks this one: a comparison must never turn into "unique".
    template <std::same_as<bool> B> void InsertionSort(B unique)
    {
        InsertionSort(DefaultCompare, unique);
    }
    void InsertionSort(const TMyWStringsSortCompare& cmp) { InsertionSort(cmp, false); }
    void InsertionSort(const TMyWStringsSortCompare& cmp, bool unique);
    void FileSort() { FileSort(false); }
    void FileSort(bool unique) { MergeSort(FileCompare, unique); }
    void FileSort(qsizetype start, qsizetype end) { MergeSort(start, end, FileCompare); }
    void FileInsertionSort(bool unique = false) { InsertionSort(FileCompare, unique); }

    // Properties.
    const TStringList* RawStrings() const { return FList; }
    const QStringList& StringsView() const { return FList->strings; }
    bool CaseSensitive() const { return F_bCaseSensitive; }
    void SetCaseSensitive(bool on) { F_bCaseSensitive = on; }
    TCharCode CharCode() const { return F_cdCharCode; }
    void SetCharCode(TCharCode code) { F_cdCharCode = code; }
    TEOLCode EOLCode() const { return F_nlNewLine; }
    void SetEOLCode(TEOLCode eol) { F_nlNewLine = eol; }
    QString Delimiter() const { return F_sDelimiter; }
    void SetDelimiter(const QString& d) { F_sDelimiter = d; }
    QString QuoteChar() const { return F_sQuoteChar; }
    void SetQuoteChar(const QString& q) { F_sQuoteChar = q; }
    TDuplicates Duplicates() const { return F_Duplicates; }
    void SetDuplicates(TDuplicates d) { F_Duplicates = d; }
    bool ObjectsFree() const { return F_bObjectsFree; }
    void SetObjectsFree(bool on) { F_bObjectsFree = on; }
    bool Sorted() const { return F_bSorted; }
    void SetSorted(bool on);
    QString Text() const { return GetText(); }
    QString ProgressMessage() const { return F_sProgressMsg; }
    TJUStringsOnAdd OnAdd;
    TNotifyEvent OnChange;

private:
    QString F_GetName(qsizetype i) const;
    QString F_GetValue(const QString& name) const;
    void F_SetValue(const QString& name, const QString& value);
    void Changed();
    bool Fail(TListError error);
    void FreeObject(qsizetype i);
    bool InRange(qsizetype i) const { return i >= 0 && i < Count(); }
    void MergeSortIndexes(QList<qsizetype>& idx, qsizetype lo, qsizetype hi, QList<qsizetype>& tmp,
                          const TMyWStringsSortCompare& cmp);
    void QuickSortRange(qsizetype l, qsizetype r, const TMyWStringsSortCompare& cmp);
    qsizetype SearchFrom(const QString& s, qsizetype start, bool headOnly) const;

    TStringList* FList = nullptr;
    QList<QByteArray> F_slOut;
    bool F_bListFree = false;
    bool F_bCaseSensitive = false;
    bool F_bSorted = false;
    qint64 F_iSortDepth = 0;
    QString F_sProgressMsg;
    TDuplicates F_Duplicates = dupIgnore;
    QString F_sDelimiter = QStringLiteral(",");
    QString F_sQuoteChar = QStringLiteral("\"");
    TCharCode F_cdCharCode = cdNull;
    TEOLCode F_nlNewLine = nlCRLF;
    bool F_bObjectsFree = false;
    TListError F_Error = TListError::None;
};

} // namespace velv
