// Box (column) selection of TDEVeza: its columns on each line, copying, deleting and
// pasting a box, each recorded for undo as one step.

#include "textview/DEVeza.h"

namespace velv {

// ---- Box selection --------------------------------------------------------------------------

void TDEVeza::BoxColumns(int y, int& c1, int& c2) const
{
    const int len = VisLen(y);
    // With BoxColumFix set, the box columns are the two cursors' character indices, clamped to
    // this line's visible length. Otherwise the cursors' pixel offsets are mapped onto each line.
    if (BoxColumFix) {
        c1 = std::min(FGCurposX, FEcurposx);
        c2 = std::max(FGCurposX, FEcurposx);
        c1 = std::clamp(c1, 0, len);
        c2 = std::clamp(c2, 0, len);
        const QString s = Item(y);
        // If an edge lands on the second half of a surrogate pair, it moves inward past that pair
        // so neither edge splits a character. For example, c1=3 on a low surrogate becomes 4.
        if (c1 > 0 && c1 < len && s.at(c1).isLowSurrogate()) ++c1; // inward
        if (c2 > 0 && c2 < len && s.at(c2).isLowSurrogate()) --c2;
        // Both edges moving inward could cross, so c2 is held at or above c1 and the width is
        // never negative.
        c2 = std::max(c1, c2);
        return;
    }
    // Pixel offsets are taken on each cursor's own line. Mapping them back per line keeps the box
    // visually straight under tabs or proportional text.
    const int px1 = PixelWidth(FGCurposy, FGCurposX);
    const int px2 = PixelWidth(FEcurposy, FEcurposx);
    c1 = CharAtPixel(y, std::min(px1, px2));
    c2 = std::max(c1, CharAtPixel(y, std::max(px1, px2)));
}

QString TDEVeza::BoxText() const
{
    const int y1 = std::min(FGCurposy, FEcurposy);
    const int y2 = std::max(FGCurposy, FEcurposy);
    QString out;
    for (int y = y1; y <= y2; ++y) {
        int c1 = 0;
        int c2 = 0;
        BoxColumns(y, c1, c2);
        // Every row ends in "\r\n", the last one too. PasteBox drops the empty row this leaves.
        out += Item(y).mid(c1, c2 - c1) + u"\r\n";
    }
    return out;
}

void TDEVeza::DeleteBox(bool record)
{
    const int y1 = std::clamp(std::min(FGCurposy, FEcurposy), 0, LineCount() - 1);
    const int y2 = std::clamp(std::max(FGCurposy, FEcurposy), 0, LineCount() - 1);
    QList<std::pair<int, int>> cols;
    for (int y = y1; y <= y2; ++y) {
        int c1 = 0;
        int c2 = 0;
        BoxColumns(y, c1, c2);
        cols.append({c1, c2});
    }
    Fselflug = false;
    QString pieces;
    // All columns are measured before anything is deleted. Rows go bottom-up, so a deletion never
    // shifts the lines above it that are still to be handled.
    for (int y = y2; y >= y1; --y) {
        const auto [c1, c2] = cols.at(y - y1);
        if (c2 <= c1) continue;
        const EditResult r = ReplaceRange({c1, y}, {c2, y}, QString());
        int nx = c1;
        int ny = y;
        if (FDoc.WordWrap()) WtoNcurpos(c1, y, nx, ny);
        // Each piece is "x,y,length," followed by the removed text, for example "2,5,2,ab".
        // Prepending keeps the pieces in top-down order.
        pieces.prepend(QStringLiteral("%1,%2,%3,").arg(nx).arg(ny).arg(r.removed.size()) +
                       r.removed);
    }
    if (record) EditSave(uaBoxdelete, pieces, y1, cols.front().first);
    SetCaretInternal({cols.front().first, y1});
}

void TDEVeza::PasteBox(const QString& text, bool record)
{
    QStringList rows = text.split(QStringLiteral("\r\n"));
    // A single empty row is kept, so an empty paste still touches one line.
    if (rows.size() > 1 && rows.back().isEmpty()) rows.removeLast();
    const Pos start = ClampPos({FCurposX, FCurposY});
    const int px = PixelWidth(start.y, start.x);
    QString inserted;
    QString removed;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        int y = start.y + int(i);
        if (y >= LineCount()) {
            // A missing line at the end of the text is added.
            const int last = LineCount() - 1;
            ReplaceRange({VisLen(last), last}, {VisLen(last), last}, QStringLiteral("\r\n"));
            y = LineCount() - 1;
        }
        int x = CharAtPixel(y, px);
        // A line shorter than the paste column is padded with spaces. For example, px=50, line
        // width 20 and space width 7 give 30/7 = 4 spaces.
        if (x >= VisLen(y) && PixelWidth(y, VisLen(y)) < px) {
            const int pad =
                std::max(0, (px - PixelWidth(y, VisLen(y))) / std::max(1, FLayout.Sglspcw));
            rows[i].prepend(QString(pad, u' '));
            x = VisLen(y);
        }
        int nx = x;
        int ny = y;
        if (FDoc.WordWrap()) WtoNcurpos(x, y, nx, ny);
        // In overwrite mode, as many characters as the row holds are removed, but no more than the
        // line has after x.
        if (!FInsMode) {
            const int n = std::min<int>(int(rows[i].size()), VisLen(y) - x);
            if (n > 0) {
                const EditResult r = ReplaceRange({x, y}, {x + n, y}, QString());
                removed += QStringLiteral("%1,%2,%3,").arg(nx).arg(ny).arg(n) + r.removed;
            }
        }
        ReplaceRange({x, y}, {x, y}, rows[i]);
        inserted += QStringLiteral("%1,%2,%3,").arg(nx).arg(ny).arg(rows[i].size()) + rows[i];
    }
    if (record) {
        // The overwritten text and the inserted rows are recorded separately, both anchored at the
        // paste start.
        EditSave(uaBoxdelete, removed, start.y, start.x);
        EditSave(uaBoxInsert, inserted, start.y, start.x);
    }
    SetCaretInternal(start);
}

} // namespace velv
