// Appends 100,000 job-log lines to TDEVeza and to QPlainTextEdit, one at a time (as a job
// reports them, with the event loop running every 100 lines) and in batches, then times
// full repaints of the visible screen at several scroll positions.
//
//   ./build/bench_textview [lines]    (offscreen by default; set QT_QPA_PLATFORM to change)

#include "textview/DEVeza.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

using velv::TDEVeza;

namespace {

int kLines = 100000;
constexpr int kBatch = 500;
constexpr int kLoopEvery = 100;

QStringList MakeLines()
{
    QStringList lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        if (i % 50 == 49)
            lines << QStringLiteral("Error:コピーできませんでした "
                                    "/home/ann/work/案件%1/図面_%2.dwg (code:13) (004)")
                         .arg(i / 1000)
                         .arg(i);
        else
            lines << QStringLiteral("コピー /home/ann/work/案件%1/部品図_%2.dwg <OK>")
                         .arg(i / 1000)
                         .arg(i);
    }
    return lines;
}

// The colouring the main window does in its user-draw event.
void Colour(TDEVeza* v, int l1, int, int, int, int, int)
{
    const QString line = v->Lines()->Get(l1);
    if (line.contains(u"Error:")) v->SetTxtColor2(0, l1, 5, Qt::black, Qt::red, false, -1, 0, 0, 0);
    const qsizetype path = line.indexOf(u'/');
    if (path >= 0) {
        const qsizetype end = line.indexOf(u' ', path);
        v->SetTxtColor2(int(path), l1, int((end < 0 ? line.size() : end) - path), Qt::blue,
                        v->Color(), true, -1, 0, 0, 0);
    }
}

void SetUpOurs(TDEVeza& v)
{
    v.resize(1000, 700);
    v.ReadOnly = true;
    v.UndoBuf = 0;
    v.SetColumn(v.MaxCurposX());
    v.SetShowEOF(false);
    v.OnUserClientTextDraw = Colour;
    v.show();
    QApplication::processEvents();
}

// CPU time of this thread: on a shared, busy machine it says what the work costs, where
// the wall clock also counts the time other processes had the processor.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Clock
{
    QElapsedTimer wall;
    double cpu0 = 0;
    void restart()
    {
        wall.restart();
        cpu0 = CpuSeconds();
    }
    std::pair<double, double> read() const
    {
        return {double(wall.nsecsElapsed()) / 1e9, CpuSeconds() - cpu0};
    }
};

struct PaintStats
{
    double avgMs = 0;
    double maxMs = 0;
};

// Each position is painted cold first (its lines never laid out before: the view has
// just been scrolled there), then nine times more.
PaintStats TimeRepaints(QWidget* viewport, const std::function<void(double)>& scrollTo,
                        double* coldMaxMs)
{
    PaintStats s;
    int n = 0;
    for (double where : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        scrollTo(where);
        for (int k = 0; k < 10; ++k) {
            const double c0 = CpuSeconds();
            viewport->repaint();
            const double ms = (CpuSeconds() - c0) * 1e3;
            if (k == 0) *coldMaxMs = std::max(*coldMaxMs, ms);
            s.avgMs += ms;
            s.maxMs = std::max(s.maxMs, ms);
            ++n;
            QApplication::processEvents();
        }
    }
    s.avgMs /= n;
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1) kLines = std::max(kBatch, std::atoi(argv[1])); // a shorter run while profiling
    const bool oursOnly = argc > 2 && qstrcmp(argv[2], "ours") == 0;
    const QStringList lines = MakeLines();

    // Ours, one line at a time, following the end.
    TDEVeza one;
    SetUpOurs(one);
    Clock t;
    t.restart();
    for (int i = 0; i < kLines; ++i) {
        one.AppendLine(lines[i]);
        one.ScrollToEnd();
        if (i % kLoopEvery == 0) QApplication::processEvents();
    }
    QApplication::processEvents();
    const auto oursOne = t.read();

    // Ours, in batches; every 20th batch also rewrites the last line as a progress line.
    TDEVeza batch;
    SetUpOurs(batch);
    t.restart();
    for (int i = 0; i < kLines; i += kBatch) {
        batch.AppendLines(lines.mid(i, kBatch));
        if ((i / kBatch) % 20 == 0) batch.ReplaceLastLine(lines[i] + u" 50%");
        batch.ScrollToEnd();
        QApplication::processEvents();
    }
    const auto oursBatch = t.read();

    // The anchor: QPlainTextEdit::appendPlainText on the same lines.
    QPlainTextEdit plainOne;
    plainOne.resize(1000, 700);
    plainOne.setReadOnly(true);
    plainOne.setUndoRedoEnabled(false);
    plainOne.show();
    QApplication::processEvents();
    t.restart();
    for (int i = 0; i < kLines && !oursOnly; ++i) {
        plainOne.appendPlainText(lines[i]);
        if (i % kLoopEvery == 0) QApplication::processEvents();
    }
    QApplication::processEvents();
    const auto plainOneS = t.read();

    QPlainTextEdit plainBatch;
    plainBatch.resize(1000, 700);
    plainBatch.setReadOnly(true);
    plainBatch.setUndoRedoEnabled(false);
    plainBatch.show();
    QApplication::processEvents();
    t.restart();
    for (int i = 0; i < kLines && !oursOnly; i += kBatch) {
        plainBatch.appendPlainText(lines.mid(i, kBatch).join(u'\n'));
        QApplication::processEvents();
    }
    const auto plainBatchS = t.read();

    double oursCold = 0;
    double plainCold = 0;
    const PaintStats oursPaint = TimeRepaints(
        one.viewport(),
        [&](double where) { one.CurSet(0, int(where * (one.axLinesCount() - 1)), velv::crSetTop); },
        &oursCold);
    const PaintStats plainPaint = TimeRepaints(
        plainOne.viewport(),
        [&](double where) {
            QScrollBar* bar = plainOne.verticalScrollBar();
            bar->setValue(int(where * bar->maximum()));
        },
        &plainCold);

    std::printf("%d lines, %d-line batches, event loop every %d single appends\n", kLines, kBatch,
                kLoopEvery);
    std::printf("%-40s %8s %8s %16s\n", "", "wall s", "cpu s", "cpu us per line");
    const auto row = [](const char* name, std::pair<double, double> s) {
        std::printf("%-40s %8.3f %8.3f %16.2f\n", name, s.first, s.second, s.second * 1e6 / kLines);
    };
    row("TDEVeza AppendLine (one at a time)", oursOne);
    row("QPlainTextEdit appendPlainText", plainOneS);
    row("TDEVeza AppendLines (batches)", oursBatch);
    row("QPlainTextEdit appendPlainText (batch)", plainBatchS);
    std::printf("full repaint of the visible screen (cpu), 5 scroll positions x 10:\n");
    std::printf("  TDEVeza        avg %.2f ms, max %.2f ms, first paint after a jump max %.2f ms\n",
                oursPaint.avgMs, oursPaint.maxMs, oursCold);
    std::printf("  QPlainTextEdit avg %.2f ms, max %.2f ms, first paint after a jump max %.2f ms\n",
                plainPaint.avgMs, plainPaint.maxMs, plainCold);
    std::printf("lines held: TDEVeza %d display lines, QPlainTextEdit %d blocks\n",
                one.axLinesCount(), plainOne.blockCount());
    return 0;
}
