#pragma once
// TVezaDocument: the text behind a view, without any widget. The lines live in a
// TJUStrings, one display line per item: a paragraph ends with "\r\n", the last line of the
// text with U+0000, and the pieces word wrap cut from a long paragraph carry no mark. How
// wide a piece may be is the layout's business; the document only asks how many characters
// fit. Edits are recorded for undo in paragraph coordinates, which survive a new wrap.

#include "text/JUStrings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace velv {

enum TUndoAction {
    uaInsert = 0,
    uaDelInsert = 1,
    uaDelete = 2,
    uadelkey = 3,
    uaoverwDel = 4,
    uaoverwIns = 5,
    uaBoxInsert = 6,
    uaBoxoverw = 7,
    uaBoxdelete = 8,
};

struct TUndoRecord
{
    TUndoAction Action = uaInsert;
    int Posx = 0;
    int posy = 0;
    QString Line;
};
using TRedoRecord = TUndoRecord;

struct TSearchParam
{
    QString findchr;
    int StartPOSY = 0;
    int Endposy = 0;
    int SearchLineren = 0;
    int Searchinex = 0;
    int Endmargin = 0;
    QString Textstack;
    bool DownFind = false;
    bool ChangeFindSt = true;
    QString ChangeStr;
    bool nonSearchF = false;
    bool kakuninF = false;
    bool AbortF = false;
    int csellength = 0;
    int cselposx = 0;
    int cselposy = -1;
    int hitC = 0;
};

// Text as the view stores it: every line break CR LF, no U+0000.
QString CleanInsertText(const QString& text);

class TVezaDocument : public QObject
{
    Q_OBJECT

public:
    struct Pos
    {
        int x = 0;
        int y = 0;
        friend bool operator==(const Pos&, const Pos&) = default;
        bool operator<(const Pos& o) const { return y < o.y || (y == o.y && x < o.x); }
    };
    struct EditResult
    {
        QString removed;
        Pos end;
    };
    // How many characters of a paragraph's rest fit on one display line.
    using FitCounter = std::function<int(const QString& piece)>;
    // The host's matcher: sets x to the 1-based position of a hit in Str (0: none) and may
    // change len (preset to the length of findchr).
    using Matcher = std::function<void(const QString& Str, const QString& findchr, int index,
                                       int& x, int& len)>;

    explicit TVezaDocument(QObject* parent = nullptr);

    TJUStrings& Lines() { return FLines; }
    const TJUStrings& Lines() const { return FLines; }
    int LineCount() const { return int(FLines.Count()); }
    QString Item(int y) const { return FLines.Get(y); }
    int VisLen(int y) const;
    int TextLen(int y) const; // length without the end mark, a break mark counted
    Pos ClampPos(Pos p) const;
    Pos Advance(Pos p, qsizetype n) const;
    QString GetStr(Pos a, Pos b) const;

    // ---- Wrapping --------------------------------------------------------------------------
    void SetFitCounter(FitCounter fit) { FFit = std::move(fit); }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool on) { FWordWrap = on; }
    QStringList CutParagraphs(const QString& joined) const;
    QStringList CutParagraph(const QString& paragraph) const;
    // Cuts every paragraph again (after the width or the wrap mode changed).
    void Rewrap();

    // ---- Paragraphs ------------------------------------------------------------------------
    int GetWrapTopIndex(int index) const;
    int GetWrapendIndex(int index) const;
    bool ISInnerWrap(int index) const;
    QString GetNonWrapStr(int index) const;
    void WtoNcurpos(int x, int y, int& nx, int& ny) const;
    void NtoWcurpos(int nx, int ny, int& x, int& y) const;
    int ParagraphCount() const;

    // ---- Editing ---------------------------------------------------------------------------
    // Replaces the text between two positions (from <= to); answers the text removed and
    // where the inserted text ends.
    EditResult ReplaceRange(Pos from, Pos to, const QString& text);
    // Whole paragraphs before the final end line, nothing recorded.
    void AppendParagraphs(const QStringList& lines);
    // Replaces the last paragraph (appends when the text is empty) and drops the records
    // that may point into it.
    void ReplaceLastParagraph(const QString& line);
    // Typing at `at` may join the last insertion record, so that a typed run undoes as one.
    bool CanExtendTyping(Pos at, const QString& text) const;
    EditResult ExtendTyping(Pos at, const QString& text);

    // ---- Undo and redo ---------------------------------------------------------------------
    bool UndoRec = true;
    int UndoBuf = 1015808;
    void EditSave(TUndoAction action, const QString& text, int y, int x);
    bool CanUndo() const { return !FUndoList.isEmpty() && UndoBuf > 0; }
    // Each step answers the caret positions its edits left, in order.
    QList<Pos> Undo();
    QList<Pos> Redo();
    void ClearUndoRecord();
    bool CanRedo() const { return FCanRedo; }
    bool HasRedoRecords() const { return !FRedoList.isEmpty(); }
    bool UndoFail() const { return FUndoFail; }
    bool Modified() const { return FModified; }
    void SetModified(bool on);
    bool TypingRun() const { return FTypingRun; }
    void SetTypingRun(bool on) { FTypingRun = on; }
    const QList<TUndoRecord>& UndoRecords() const { return FUndoList; }

    // ---- Words -----------------------------------------------------------------------------
    static int WordClass(QChar c);
    Pos WordLeft(Pos p) const;
    Pos WordRight(Pos p) const;
    // The run of one word class around x in line y: [a, b); false on an empty line.
    bool WordAt(int x, int y, int& a, int& b) const;

    // ---- Search ----------------------------------------------------------------------------
    TSearchParam& Search() { return FSearch; }
    const TSearchParam& Search() const { return FSearch; }
    void SetMatcher(Matcher m) { FMatcher = std::move(m); }
    // Asks the matcher for a hit in line y from character `from` (up to `limit`, -1: the
    // whole line, with the following lines appended so that a hit may straddle the end).
    // With `lastHit` the matcher is asked again past every hit and the last one counts.
    bool SearchLine(int y, int from, int limit, bool lastHit, int& hitX, int& hitLen);
    // The first hit at or after `start` / the last one before it.
    bool FindForward(Pos start, Pos& hit, int& len);
    bool FindBackward(Pos start, Pos& hit, int& len);

signals:
    void linesChanged(int first, int last, bool countChanged);
    void modifiedChanged(bool modified);
    void redoChanged(bool canRedo);
    // A box record could not be read back: that step was not applied.
    void recordBroken();

private:
    void SetModifiedFlag(bool on);
    void ClearRedo();
    void ApplyRecord(const TUndoRecord& rec, QList<Pos>& carets);
    void ApplyBox(const QString& pieces, bool insert, QList<Pos>& carets);
    void StepRecords(QList<TUndoRecord>& from, QList<TUndoRecord>& to, QList<Pos>& carets);
    void AfterStep();
    Pos FromParagraph(int nx, int ny) const;

    TJUStrings FLines;
    FitCounter FFit;
    bool FWordWrap = true;
    QList<TUndoRecord> FUndoList;
    QList<TRedoRecord> FRedoList;
    qint64 FUndoSize = 0;
    bool FUndoFail = false;
    bool FCanRedo = false;
    bool FModified = false;
    bool FTypingRun = false;
    TSearchParam FSearch;
    Matcher FMatcher;
};

} // namespace velv
