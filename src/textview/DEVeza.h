#pragma once
// TDEVeza: a multi-line text control that lays out and paints its text itself. The text is
// a TVezaDocument's, its geometry a TVezaLayout's and each line is painted by a
// TVezaRenderer; the control owns the caret, the selection and all input. Only the lines
// inside a damaged rectangle are painted, and appending a line touches only the end of the
// store, so a log of a hundred thousand lines stays cheap.

#include "textview/VezaRenderer.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QMenu;
class QMimeData;
class QPainter;
class QPolygon;
class QTouchEvent;
class QTextLayout;

namespace velv {

enum TMoveMode { crNormal, crSetCenter, crSetTop };
enum TJUDragMode { dmManual, dmAutomatic, dmOLEAuto };
enum TIMEReconvMode { imrAuto, imrManual };
enum TTouchMode { toNone, toPoint, toSelect, toDragMove, toSelectDragMove };
enum TMoveState { msLeft, msCenter, msRight };

// The touch gestures a view takes for itself: a one-finger pan on both axes that glides on
// after a flick. Both log views want them, so they are on unless a host turns them off.
struct TTouchManager
{
    bool PanGestures = true;
    bool PanInertia = true;
};

// One step of a pan as the host's OnGesture sees it: where the finger is, how far it went
// since the pan began, and whether this is the first or the last step.
struct TGestureEventInfo
{
    enum Flag { gfBegin = 1, gfInertia = 2, gfEnd = 4 };
    int Flags = 0;
    QPoint Location;
    QPoint Distance;
};

class TDEVeza : public QAbstractScrollArea
{
    Q_OBJECT

    // First, so that the published references below bind to a document that is there.
    TVezaDocument FDoc;
    TVezaLayout FLayout{FDoc};
    TVezaRenderer FRenderer{FDoc, FLayout};

public:
    explicit TDEVeza(QWidget* parent = nullptr);
    ~TDEVeza() override;

    // ---- Events (assigned by the host; each is optional) ---------------------------------
    std::function<void(TDEVeza*)> OnChange;
    std::function<void(TDEVeza*)> OnSelectionChange;
    std::function<void(TDEVeza*)> OnMoveCaret;
    std::function<void(TDEVeza*, bool insmode)> OnChangeInsMode;
    std::function<void(TDEVeza*, bool RedoEnable)> OnChangeRedoMode;
    std::function<void(TDEVeza*, bool modified)> OnChangeModify;
    // The host's matcher: sets x to the 1-based position of a hit in Str (0: none) and may
    // change len (preset to the length of findchr).
    std::function<void(TDEVeza*, const QString& Str, const QString& findchr, int index, int& x,
                       int& len)>
        OnFind;
    std::function<void(TDEVeza*, const QString& findchr, int x, int y, int len, int Count)>
        OnFindHit;
    std::function<void(TDEVeza*, const QString& findchr)> OnFindNoHit;
    std::function<void(TDEVeza*, const QString& findchr, const QString& Changechr, int x, int y,
                       int len, int Count, bool& ChangeF, bool& kakuninF, bool& AbortF)>
        OnFindChange;
    std::function<void(TDEVeza*, const QString& findchr, const QString& ChangeStr, int Count)>
        OnFindChangeEnd;
    // Raised for every painted display line L1 (= L2) with the band rectangle it was painted
    // in; the handler may call SetTxtColor2 / SetTxtColor3 to paint runs in its own colours.
    std::function<void(TDEVeza*, int L1, int L2, int dx1, int dy1, int dx2, int dy2)>
        OnUserClientTextDraw;
    std::function<void(TDEVeza*, int cx1, int cy1, int cx2, int cy2)> OnUserClientDraw;
    std::function<void(TDEVeza*, int c1, int c2, int x1, int x2)> OnUserAroundDraw;
    std::function<void(TDEVeza*, bool mode)> OnUserCaretDraw;
    std::function<void(TDEVeza*, const QString& SelectStr, bool& CanDrag)> OnManualStartDrag;
    std::function<void(TDEVeza*, int ButtonNo)> OnMouseXDown;
    std::function<void(TDEVeza*, int x, int y, bool mode, bool& handled)> ONTouchMarkerDraw;
    // A pan the handler marks handled is the host's: the view does nothing with that step.
    std::function<void(TDEVeza*, const TGestureEventInfo& EventInfo, bool& Handled)> OnGesture;
    std::function<void(TDEVeza*, bool DeleteF)> OnCustomEdit;
    std::function<void(TDEVeza*)> OnPaint;
    std::function<void(TDEVeza*)> OnDblClick;
    // After text was dropped into the view.
    std::function<void(TDEVeza*)> OnOLEDropText;
    // Files were dropped: their paths joined with "|".
    std::function<void(TDEVeza*, const QString& DropFiles)> OnOLEDropFiles;
    // Input-method composition started / ended; reconversion asked for with imrManual.
    std::function<void(TDEVeza*)> OnIMEChanging;
    std::function<void(TDEVeza*)> OnIMEChanged;
    std::function<void(TDEVeza*)> OnIMEReConvert;

    // ---- Drag and drop (DEVezaDragDrop.cpp) -------------------------------------------------
    // Runs the platform's drag loop for a drag that starts in a view: gets the data and the
    // actions allowed, answers the action the target took (Qt::IgnoreAction: none). Tests
    // replace it to drop without a real pointer; returns the previous runner.
    using DragRunner =
        std::function<Qt::DropAction(TDEVeza* origin, QMimeData* data, Qt::DropActions allowed)>;
    static DragRunner SetDragRunner(DragRunner runner);
    // The drop calls for a host that runs its own drag: start (this view is the origin),
    // follow the pointer, drop a text at a client point, finish.
    void OLEDragInitEx();
    void OLEDragOverEx(QPoint pt);
    void OLEDropTextEx(const QString& text, QPoint pt);
    void OLEDropfinishEx();
    // The steps they use. DropText places a dropped text at the drop point: a self drop
    // moves the selection there (copies it with Ctrl); DropFinish ends a drag that started
    // here and, when the text went to another place as a move, cuts the selection.
    void DragInit();
    void DropText(const QString& text, bool selfDrop);
    void DropFinish(bool selfDrop, Qt::DropAction result = Qt::IgnoreAction);
    void MoveSynchroMouse(QPoint pt);
    // The drop point while a drag is over the view (display coordinates).
    QPoint DropPoint() const { return {FDropPos.x, FDropPos.y}; }
    int DragCursor = 1; // 1: "DragCur1"

    // ---- Input method (DEVezaDragDrop.cpp) -------------------------------------------------
    // Conversion mode (bit 0: native characters), sentence mode and open state, as hints to
    // the input method; GetImeStatus answers the open state.
    void SetImeStatus(int conversion, int sentence, bool open);
    bool GetImeStatus(int& conversion, int& sentence) const;
    // Reconversion of a one-line selection: imrAuto hands it to IMEReconvertJob, imrManual
    // raises OnIMEReConvert. IMEReconvertJob answers whether the input method took it.
    void IMEReConvert();
    bool IMEReconvertJob(const QString& text);
    bool IMEChangingF() const { return FIMEChanging; }
    // The composition shown at the caret while the input method composes.
    QString PreeditText() const { return FPreedit; }

    // ---- The log pane's interface: cheap appends that leave caret and selection alone -----
    // Each call adds whole paragraphs before the final (empty) end line; nothing is
    // recorded for undo and only the rows that become visible are repainted.
    void AppendLine(const QString& line);
    void AppendLines(const QStringList& lines);
    // Replaces the last appended paragraph (a progress line); appends when there is none.
    void ReplaceLastLine(const QString& line);
    // Number of paragraphs the log holds (the empty end line not counted).
    int ParagraphCount() const;
    // Shows the last line without moving the caret.
    void ScrollToEnd();
    bool IsScrolledToEnd() const;

    // ---- Host operations ----------------------------------------------------------------
    TVezaDocument* Document() { return &FDoc; }
    const TVezaDocument* Document() const { return &FDoc; }
    TJUStrings* Lines() { return &FDoc.Lines(); }
    const TJUStrings* Lines() const { return &FDoc.Lines(); }
    QString GetText() const { return FDoc.Lines().GetTextStr(nlCRLF); }
    void SetText(const QString& text);
    QString Text() const { return GetText(); }
    void Clear();
    void TextPaste(const QString& text);
    void SetEnd();
    void SetHome();
    void PrintText2(const QString& text, int& first, int& last);
    void PrintText(const QString& text, int x1, int y1, int x2, int y2);
    void DrawLine(int first, int last);
    void SelectAll();
    void AllSel() { SelectAll(); }
    void TxtCopy();
    void CopyToClipboard() { TxtCopy(); }
    void Cut();
    void Paste();
    void ClearSelection();
    bool Selmode() const { return Fselflug || AllFselflug; }
    void ResetSel();
    bool GetSelLine(int& x1, int& y1, int& x2, int& y2) const;
    void SetSelLine(int x1, int y1, int x2, int y2);
    QString GetStr(int x1, int y1, int x2, int y2) const;
    QString SelText() const;
    void SetSelText(const QString& text) { TextPaste(text); }
    int SelLength() const { return int(SelText().size()); }
    void SetSelLength(int n);
    void CurSet(int x, int y, TMoveMode mode = crNormal);
    void WordSel();
    void Undo();
    void Redo();
    void ClearUndoRecord();
    bool LoadFromFile(const QString& path);
    bool LoadFromFile2(const QString& path, TCharCode& code);
    bool SaveToFile(const QString& path);
    bool SaveToFile2(const QString& path, TCharCode code, TEOLCode eol);
    void ReDesign();
    void RefreshLine();

    // Paragraph and wrap helpers.
    void WtoNcurpos(int x, int y, int& nx, int& ny) const;
    void NtoWcurpos(int nx, int ny, int& x, int& y) const;
    QString GetNonWrapStr(int index) const { return FDoc.GetNonWrapStr(index); }
    int GetWrapTopIndex(int index) const { return FDoc.GetWrapTopIndex(index); }
    int GetWrapendIndex(int index) const { return FDoc.GetWrapendIndex(index); }
    bool ISInnerWrap(int index) const { return FDoc.ISInnerWrap(index); }
    void GetWrapColumn(int& first, int& last) const;
    static QString JUSplit(QString& text, const QString& delimiter);
    QString axLines(int index) const { return FDoc.Lines().Get(index); }
    int axLinesCount() const { return int(FDoc.Lines().Count()); }

    // Search (the host matches through OnFind).
    void FindInit(const QString& text);
    void FindDown();
    void FindUP();
    void FindStart();
    void FindChange(const QString& text, const QString& replacement, bool whole, bool confirm,
                    bool fromTop);
    void SetFindHitFocus(const QColor& colour);

    // Host colouring inside OnUserClientTextDraw: `length` characters from (x, y) on, in the
    // given colours, clipped to the rectangle (left -1: no clipping).
    void SetTxtColor2(int x, int y, int length, const QColor& text, const QColor& back,
                      bool underline, int left, int top, int right, int bottom);
    void SetTxtColor3(int x, int y, int length, const QColor& text, const QColor& back,
                      bool underline, bool bold, bool italic, int left, int top, int right,
                      int bottom);

    // ---- Line, tab and store utilities (DEVezaTools.cpp) ---------------------------------
    // Without a selection: from the start of the caret's paragraph to the caret / from the
    // caret to the end of the paragraph's text. With one: the selection.
    void LineDelTop();
    void LineDelEnd();
    // Spaces and tabs (with `fullWidth` also U+3000) off both ends / the start / the end of
    // each paragraph of display lines first..last; first and last come back as the range
    // replaced (PrintText2).
    void JUTrim(int& first, int& last, bool fullWidth);
    void JUTrimLeft(int& first, int& last, bool fullWidth);
    void JUTrimRight(int& first, int& last, bool fullWidth);
    // Aligns each paragraph of lines first..last to the left, centre or right of `column`
    // (counted in half-width columns).
    void MoveStr(int first, int last, TMoveState state, int column);
    // Tabs to spaces by TabCount: in the paragraphs of lines first..last, in the selected
    // lines (all lines without a selection), in a string, and in one display line.
    void TabtoSpace(int first, int last);
    void TabtoSpace2();
    QString TabtoSpc(const QString& text) const;
    QString LineTabtoSpc(int index) const;
    // How many spaces a tab following `head` stands for.
    int GetTabCount(const QString& head) const;
    // The word around (x, y) up to a delimiter (any of `delimiters`, space, "|" or tab),
    // across the display lines of its paragraph; (x, y) moves past the word and the
    // delimiters after it.
    QString GetLimWord(int& x, int& y, const QString& delimiters) const;
    // The caret's display line up to the caret, tabs expanded; answers its length.
    int GetCurIndex(QString& text) const;
    // Whether a client point lies in the selection.
    bool IsInnerSelect(int x, int y) const { return IsInnerSelect(QPoint(x, y)); }
    // The link or "tag:" item of the paragraph at display line y that covers (x, y); with
    // `TopOnlyF` the paragraph's first item, or its whole text when it has none. Afterwards
    // x is 0 and y the first line of the next paragraph (-1 after the last).
    bool TagSearch(int& x, int& y, bool TopOnlyF, QString& text) const;
    // Store access without redrawing; the store keeps at least its end line.
    void axLinesAdd(const QString& s)
    {
        FDoc.Lines().Add(s);
        ReportLinesError();
    }
    void axLinesInsert(int index, const QString& s)
    {
        FDoc.Lines().Insert(index, s);
        ReportLinesError();
    }
    void axLinesDelete(int index);
    void axLinesClear();
    void axLinesAssign(const QStringList& list);
    void axLinesAssign2(const TJUStrings& list);
    // Appends the paragraphs touching display lines first..last, marks removed.
    void GetNonWrapLine(QStringList& list, int first, int last) const;
    // Decodes the first `size` bytes of a file (cdAuto: detected, and `code` tells which);
    // the view is not touched.
    bool LoadFromFile3(const QString& path, TCharCode& code, qint64 size, QString& text) const;

    // Colouring outside the draw event: a run shown as a selection in the given colours
    // until `normal` redraws the lines it covers in their own colours.
    void SetTxtColor(int x, int y, int length, const QColor& text, const QColor& back, bool normal);
    void ColorPrintText(int first, int last) { RepaintLines(first, last); }
    void ColorPrintTextRC(int first, int last, const QRect& rect);
    void ClearTextRC(int left, int top, int right, int bottom);

    // The two caret messages other programs send: line in the high word (capped at 32767),
    // column in the low word; setting answers 1 when the view had to scroll.
    quint32 DEVezaGetCaretPos() const;
    int DEVezaSetCaretPos(quint32 lParam);

    // Geometry.
    QPoint GetCurPostoPix(int x, int y) const;
    void GetPixtoCurpos(QPoint pixel, int& x, int& y) const;

    // ---- Public read-only state ------------------------------------------------------------
    int CurposX() const { return FCurposX; }
    int CurposY() const { return FCurposY; }
    int GCurposX() const { return FGCurposX; }
    int GCurposY() const { return FGCurposy; }
    int ECurposX() const { return FEcurposx; }
    int ECurposY() const { return FEcurposy; }
    bool insmode() const { return FInsMode; }
    void Setinsmode(bool on) { FInsMode = on; }
    bool modified() const { return FDoc.Modified(); }
    void Setmodified(bool on);
    bool CanRedo() const { return FDoc.CanRedo(); }
    bool UndoFail() const { return FDoc.UndoFail(); }
    const TSearchParam& SearchParam() const { return FDoc.Search(); }
    int DispCurposX2() const;
    // The caret's pixel position in the client area, now and before its last move.
    int CaretX() const { return GetCurPostoPix(FCurposX, FCurposY).x(); }
    int CaretY() const { return GetCurPostoPix(FCurposX, FCurposY).y(); }
    int OldCaretX() const { return GetCurPostoPix(FOldCaret.x, FOldCaret.y).x(); }
    int OldCaretY() const { return GetCurPostoPix(FOldCaret.x, FOldCaret.y).y(); }
    int MaxCurposX() const { return FLayout.Fmaxcurposx; }
    int LineHeight() const { return FLayout.AFontsizeY; }
    int FontWidth() const { return FLayout.FontSizeX; }
    int FontHeight() const { return FLayout.FontSizeY; }
    int ClLineCount() const { return VisibleLines(); }
    int ClOffsetX() const { return CLLeftOfs; }
    int ClOffsetY() const { return CLTopOfs; }
    int DwclientX() const { return TextWidth(); }
    int LineNoWidth() const { return FLineNoWidth; }
    int iVscrollMax() const;
    TCharCode axCharCode() const { return FDoc.Lines().CharCode(); }
    TTouchMode TouchMode() const { return FTouchMode; }
    bool MouseDownF() const { return FMouseDown; }
    bool CustomEditF = false;
    int TouchPopUpMenuHeight = 72;
    TTouchManager Touch;

    // ---- Published properties (defaults as documented for the control) ------------------
    TCharCode DefCharCode = cdUTF_8_BOM;
    TIMEReconvMode IMEReconvMode = imrAuto;
    // The document keeps the undo settings; hosts set them here.
    bool& UndoRec = FDoc.UndoRec;
    int& UndoBuf = FDoc.UndoBuf;
    bool FreeCaretMode = false;
    bool CaretScrollFix = false;
    int ScrollStep = 2;
    int WheelStep = 2;
    bool CurSetMode = true;
    bool AutoIndent = false;
    bool ReadOnly = false;
    bool WantTabs = true;
    TJUDragMode DragMode = dmAutomatic;
    bool BoxSelMode = false;
    bool BoxColumFix = false;
    QString Version = QStringLiteral("DEVeza Ver3.05b1");
    QColor TouchMarkerColor = QColor::fromRgb(4473924 & 0xFF, (4473924 >> 8) & 0xFF, 4473924 >> 16);
    QPointer<QMenu> PopupMenu;

    // Properties whose change lays out or repaints the view.
    int TopMargin() const { return FTopMargin; }
    void SetTopMargin(int v);
    int LeftMargin() const { return FLeftMargin; }
    void SetLeftMargin(int v);
    QColor SelColor() const { return FSelColor; }
    void SetSelColor(const QColor& c)
    {
        FSelColor = c;
        Repaint();
    }
    QColor CREOFcolor() const { return FCREOFcolor; }
    void SetCREOFcolor(const QColor& c)
    {
        FCREOFcolor = c;
        Repaint();
    }
    QColor Color() const { return FColor; }
    void SetColor(const QColor& c);
    QColor axFontColor() const { return FFontColor; }
    void SetaxFontColor(const QColor& c)
    {
        FFontColor = c;
        Repaint();
    }
    QColor URLColor() const { return FURLColor; }
    void SetURLColor(const QColor& c)
    {
        FURLColor = c;
        Repaint();
    }
    QColor QuotMarkColor() const { return FQuotMarkColor; }
    void SetQuotMarkColor(const QColor& c)
    {
        FQuotMarkColor = c;
        Repaint();
    }
    QColor UlineColor() const { return FUlineColor; }
    void SetUlineColor(const QColor& c)
    {
        FUlineColor = c;
        Repaint();
    }
    QColor RulerColor() const { return FRulerColor; }
    void SetRulerColor(const QColor& c)
    {
        FRulerColor = c;
        Repaint();
    }
    QColor RulerCurColor() const { return FRulerCurColor; }
    void SetRulerCurColor(const QColor& c)
    {
        FRulerCurColor = c;
        Repaint();
    }
    QString QuotMarkStr() const { return FQuotMarkStr; }
    void SetQuotMarkStr(const QString& s)
    {
        FQuotMarkStr = s;
        Repaint();
    }
    bool ColorPrintF() const { return FColorPrintF; }
    void SetColorPrintF(bool on)
    {
        FColorPrintF = on;
        Repaint();
    }
    bool ShowHTMLTagColor() const { return FShowHTMLTagColor; }
    void SetShowHTMLTagColor(bool on)
    {
        FShowHTMLTagColor = on;
        Repaint();
    }
    bool ShowEOF() const { return FShowEOF; }
    void SetShowEOF(bool on)
    {
        FShowEOF = on;
        Repaint();
    }
    bool ShowCR() const { return FShowCR; }
    void SetShowCR(bool on)
    {
        FShowCR = on;
        Repaint();
    }
    bool ShowDblSpace() const { return FShowDblSpace; }
    void SetShowDblSpace(bool on)
    {
        FShowDblSpace = on;
        Repaint();
    }
    bool ShowSglSpace() const { return FShowSglSpace; }
    void SetShowSglSpace(bool on)
    {
        FShowSglSpace = on;
        Repaint();
    }
    bool ShowTAB() const { return FShowTAB; }
    void SetShowTAB(bool on)
    {
        FShowTAB = on;
        Repaint();
    }
    bool ShowUnderLine() const { return FShowUnderLine; }
    void SetShowUnderLine(bool on)
    {
        FShowUnderLine = on;
        Repaint();
    }
    bool ShowRuler() const { return FShowRuler; }
    void SetShowRuler(bool on);
    bool ShowRulerCur() const { return FShowRulerCur; }
    void SetShowRulerCur(bool on);
    int RulerHeight() const { return FRulerHeight; }
    void SetRulerHeight(int v);
    int RulerCurWidth() const { return FRulerCurWidth; }
    void SetRulerCurWidth(int v)
    {
        FRulerCurWidth = std::clamp(v, 1, 7);
        Repaint();
    }
    bool ShowLineNumber() const { return FShowLineNumber; }
    void SetShowLineNumber(bool on);
    int LineNoColumn() const { return FLineNoColumn; }
    void SetLineNoColumn(int v);
    int TabCount() const { return FLayout.TabCount(); }
    void SetTabCount(int v);
    int LineSpace() const { return FLineSpace; }
    void SetLineSpace(int v);
    TLineSizeUnit LineSpaceUnit() const { return FLineSpaceUnit; }
    void SetLineSpaceUnit(TLineSizeUnit u);
    int VertScrollLimit() const { return FVertScrollLimit; }
    void SetVertScrollLimit(int v);
    bool HorzScrollBar() const { return FHorzScrollBar; }
    void SetHorzScrollBar(bool on);
    bool VertScrollBar() const { return FVertScrollBar; }
    void SetVertScrollBar(bool on);
    bool WordWrap() const { return FDoc.WordWrap(); }
    void SetWordWrap(bool on, bool update = true);
    bool AutoWrap() const { return FAutoWrap; }
    void SetAutoWrap(bool on);
    int Column() const { return FColumn; }
    void SetColumn(int v);
    void RefreshWrap();

    // The timer that repeats edge scrolling while a mouse selection is dragged outside.
    QTimer* DragScrollTimer() const { return FDragScrollTimer; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    using Pos = TVezaDocument::Pos;
    using EditResult = TVezaDocument::EditResult;
    using Run = TVezaRenderer::Run;
    using LineLayout = TVezaLayout::LineLayout;

    // Model (DEVeza.cpp, box selection in DEVezaBox.cpp); the text itself is the document's.
    int LineCount() const { return FDoc.LineCount(); }
    QString Item(int y) const { return FDoc.Item(y); }
    int VisLen(int y) const { return FDoc.VisLen(y); }
    int TextLen(int y) const { return FDoc.TextLen(y); }
    Pos ClampPos(Pos p) const { return FDoc.ClampPos(p); }
    Pos Advance(Pos p, qsizetype n) const { return FDoc.Advance(p, n); }
    EditResult ReplaceRange(Pos from, Pos to, const QString& text)
    {
        return FDoc.ReplaceRange(from, to, text);
    }
    void EditSave(TUndoAction action, const QString& text, int y, int x)
    {
        FDoc.EditSave(action, text, y, x);
    }
    void ConnectDocument();
    void InsertAtCaret(const QString& text, bool record);
    void DeleteSelection(bool record, TUndoAction action = uaDelete);
    void DeleteChar(bool forward, bool word);
    void TypeText(const QString& text);
    // What every undo and redo step leaves behind: caret, scroll and events.
    void AfterUndoStep(const QList<Pos>& carets);
    void ResetState();
    // A change of the line store that failed is told once it is over.
    void ReportLinesError();
    void SetCaretInternal(Pos p);
    void MoveCaret(Pos p, bool extend, TMoveMode mode = crNormal);
    void SelectionChanged();
    Pos SelStart() const;
    Pos SelEnd() const;
    void BoxColumns(int y, int& c1, int& c2) const;
    QString BoxText() const;
    void DeleteBox(bool record);
    void PasteBox(const QString& text, bool record);
    void NormalizeSelection(Pos& a, Pos& b) const;
    Pos WordLeft(Pos p) const { return FDoc.WordLeft(p); }
    Pos WordRight(Pos p) const { return FDoc.WordRight(p); }
    void AppendParagraphs(const QStringList& lines);
    void LinesChanged(int first, int last, bool countChanged);
    void NotifyChange();

    // Layout and painting (DEVezaView.cpp).
    void MeasureFont();
    int TextLeft() const;
    int TextTop() const;
    int TextWidth() const;
    int TextHeight() const;
    int VisibleLines() const;
    int SCYofs() const;
    int SCxofs() const;
    int xlimit() const;
    QString ExpandTabs(const QString& visible, QList<int>* map = nullptr) const
    {
        return FLayout.ExpandTabs(visible, map);
    }
    LineLayout& Layout(int y) const { return FLayout.Layout(y); }
    int PrefixWidth(LineLayout& layout, int x) const { return FLayout.PrefixWidth(layout, x); }
    int PixelWidth(int y, int x) const { return FLayout.PixelWidth(y, x); }
    int LinePixelWidth(int y) const { return FLayout.LinePixelWidth(y); }
    int CharAtPixel(int y, int px) const { return FLayout.CharAtPixel(y, px); }
    int FitCount(const QString& piece) const;
    void UpdateScrollBars();
    void UpdateGutter();
    void SetTopLine(int top);
    void ScrollToCaret(TMoveMode mode);
    void ScheduleFlush();
    void Flush();
    void Repaint();
    void RepaintLines(int first, int last);
    QRect RowRect(int y) const;
    // Where line y's first character starts on the viewport; the renderer paints from there.
    QPoint LineOrigin(int y) const;
    TVezaRenderer::Frame LineFrame(int y) const;
    void SyncStyle();
    void PaintLine(QPainter& p, int y);
    void PaintGutter(QPainter& p, const QRect& rect);
    void PaintRuler(QPainter& p);
    void PaintCaret(QPainter& p);
    void SelectionRangeOn(int y, int& x1, int& x2) const;
    void EraseHitFocus();

    // Search (DEVezaSearch.cpp).
    void SyncMatcher();
    void FoundHit(int x, int y, int len);

    // Utilities (DEVezaTools.cpp).
    struct MarkedRun
    {
        int x, y, length;
        QColor text, back;
    };
    void DeleteRange(Pos a, Pos b);
    void ReplaceParagraphs(int& first, int& last,
                           const std::function<QString(const QString&)>& change);
    int ParagraphOffset(int x, int y) const;
    Pos ParagraphPos(int top, qsizetype offset) const;
    void PaintMarkedRuns(QPainter& p, int y);

    // Drag, drop and composition (DEVezaDragDrop.cpp).
    qsizetype OffsetOf(Pos p) const;
    void StartTextDrag();
    Qt::DropAction DropActionFor(const QDropEvent* event) const;
    bool AcceptsTextDrop(const QMimeData* data) const;
    bool AcceptsFileDrop(const QMimeData* data) const;
    void PaintComposition(QPainter& p);
    void ApplyImeHints();

    // Input (DEVezaInput.cpp).
    bool HandleEditKey(QKeyEvent* event);
    bool HandleMoveKey(QKeyEvent* event);
    void DragScrollTick();
    bool IsInnerSelect(QPoint pt) const;
    bool IsTouchEvent(const QMouseEvent* event) const;

    // Touch (DEVezaTouch.cpp). One finger comes either as touch events or as mouse events
    // the platform made from them; both end in TouchDown / TouchMove / TouchUp.
    void SetUpTouch();
    bool HandleTouchEvent(QTouchEvent* event);
    void TouchDown(QPoint pt);
    void TouchMove(QPoint pt);
    void TouchUp();
    void TouchCancel();
    void TouchHoldTick();
    void TouchTap(QPoint pt);
    void TouchHold(QPoint pt);
    void ShowTouchPopup();
    bool RaiseGesture(int flags, QPoint pt);
    void PanBegin(QPoint pt);
    void PanStep(QPoint pt, int flags = 0);
    void PanInertiaTick();
    void StopInertia();
    void PanEnd(QPoint pt);
    void PanArrows(Qt::Key key, int count);
    void SwapSelectionEnds();
    void EndTouch();
    // Ends toSelect once the selection it marks is gone.
    void TouchSelectionGone();
    QPoint MarkerApex(Pos p) const;
    QList<QPoint> MarkerApexes() const;
    QPolygon MarkerShape(QPoint apex) const;
    QRect MarkerRect(QPoint apex) const;
    void PaintTouchMarkers(QPainter& p, const QRect& dirty);
    void SyncTouchMarkers();

    int FCurposX = 0;
    int FCurposY = 0;
    int FGCurposX = 0;
    int FGCurposy = 0;
    int FEcurposx = 0;
    int FEcurposy = 0;
    bool Fselflug = false;
    bool AllFselflug = false;
    bool FBoxSelmode = false;
    bool FInsMode = true;

    double dpix = 1.0;
    double dpiy = 1.0;
    int CLTopOfs = 0;
    int CLLeftOfs = 0;
    int FDirtyLast = -1;
    int FLineNoWidth = 0;
    int FKeepPixX = -1;
    int FWheelRest = 0;
    int FKeyRepeats = 0;
    bool FInOwnScroll = false;
    int FPaintedTop = 0;
    int FPaintedLeft = 0;
    bool FFullRepaint = false;
    bool FFlushPending = false;
    bool FScrollBarsDirty = false;
    int FDirtyFirst = -1;
    bool FMouseDown = false;
    bool FIgnoreNextPress = false;
    QPoint FMousePos;
    TTouchMode FTouchMode = toNone;
    struct TouchTrack
    {
        QPoint start;
        QPoint last;
        bool down = false;
        bool moved = false; // went past the drag distance: no tap
        bool panning = false;
        bool held = false; // the hold already selected a word
    };
    TouchTrack FTouch;
    QPoint FPanLast;              // where the last pan step was taken
    bool FLastPressTouch = false; // the last button press came from a finger
    QList<QPoint> FMarkerApexes;  // the markers as last put on screen
    QTimer* FTouchHoldTimer = nullptr;
    QTimer* FPanInertiaTimer = nullptr;
    QElapsedTimer FTouchClock; // times the finger's moves, for the glide after a flick
    qint64 FPanStamp = 0;
    QPointF FPanVelocity; // pixels per millisecond
    QPointF FInertiaPos;  // where the finger would be, had it gone on
    QElapsedTimer FLastTap;
    QPoint FLastTapPos;
    QTimer* FDragScrollTimer = nullptr;
    QTimer* FCaretBlink = nullptr;
    bool FCaretOn = true;
    QPainter* FCanvas = nullptr;
    QColor FHitFocusColour;
    bool FTxtDragF = false;    // a text drag started here is in progress
    bool FDragPending = false; // pressed inside the selection, waiting for a move
    bool FSelfDropped = false; // the running drag was dropped on this view
    bool FDropCopy = false;    // Ctrl was held at the drop
    bool FDropShown = false;   // a drag is over the view: show the drop point
    QPoint FDragPressPos;
    Pos FDropPos;
    int Dcurposx = 0; // the selection anchor when the drag began
    int Dcurposy = 0;
    bool FIMEChanging = false;
    Pos FOldCaret;
    QList<MarkedRun> FMarkedRuns;
    QString FPreedit;
    int FPreeditCursor = 0;
    int FImeConversion = 1;
    int FImeSentence = 0;
    bool FImeOpen = true;

    int FTopMargin = 4;
    int FLeftMargin = 10;
    QColor FSelColor = Qt::black;
    QColor FCREOFcolor = QColor(0, 128, 128);
    QColor FColor = Qt::white;
    QColor FFontColor = Qt::black;
    QColor FURLColor = Qt::blue;
    QColor FQuotMarkColor = QColor(128, 128, 128);
    QColor FUlineColor = Qt::black;
    QColor FRulerColor = Qt::black;
    QColor FRulerCurColor = Qt::black;
    QString FQuotMarkStr = QStringLiteral(">");
    bool FColorPrintF = true;
    bool FShowHTMLTagColor = false;
    bool FShowEOF = true;
    bool FShowCR = true;
    bool FShowDblSpace = true;
    bool FShowSglSpace = false;
    bool FShowTAB = false;
    bool FShowUnderLine = false;
    bool FShowRuler = false;
    bool FShowRulerCur = false;
    int FRulerHeight = 12;
    int FRulerCurWidth = 5;
    bool FShowLineNumber = false;
    int FLineNoColumn = 5;
    int FLineSpace = 10;
    TLineSizeUnit FLineSpaceUnit = uPercent;
    int FVertScrollLimit = 20;
    bool FHorzScrollBar = false;
    bool FVertScrollBar = true;
    bool FAutoWrap = false;
    int FColumn = 72;
};

} // namespace velv
