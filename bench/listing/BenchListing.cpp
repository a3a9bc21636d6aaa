// Walks a tree with ListFolder the way the engine does (one call per folder, links not
// entered) and prints the files, bytes and the best wall time of a few runs.
//   velv_bench_listing DIR [RUNS]

#include "platform/FileSystem.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {

struct Totals
{
    qint64 files = 0;
    qint64 folders = 0;
    qint64 bytes = 0;
    qint64 newest = 0;
};

void Walk(const QString& folder, QList<velv::FolderEntry>& scratch, Totals& totals)
{
    if (velv::ListFolder(folder, scratch) != velv::ListStatus::Ok) return;
    // The recursion reuses nothing of `scratch`: copy the folder names out first.
    QStringList subs;
    for (const velv::FolderEntry& e : std::as_const(scratch)) {
        if (e.isDir) {
            subs.append(e.name);
        } else if (e.isFile) {
            ++totals.files;
            totals.bytes += e.size;
            totals.newest = qMax(totals.newest, e.mtimeNs);
        }
    }
    totals.folders += subs.size();
    for (const QString& name : std::as_const(subs))
        Walk(folder + name + u'/', scratch, totals);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: velv_bench_listing DIR [RUNS]\n");
        return 2;
    }
    QString root = QString::fromLocal8Bit(argv[1]);
    if (!root.endsWith(u'/')) root += u'/';
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    qint64 best = -1;
    Totals totals;
    for (int run = 0; run < runs; ++run) {
        totals = {};
        QList<velv::FolderEntry> scratch;
        QElapsedTimer timer;
        timer.start();
        Walk(root, scratch, totals);
        const qint64 ns = timer.nsecsElapsed();
        if (best < 0 || ns < best) best = ns;
    }
    std::printf("files %lld folders %lld bytes %lld best of %d: %.1f ms\n",
                static_cast<long long>(totals.files), static_cast<long long>(totals.folders),
                static_cast<long long>(totals.bytes), runs, double(best) / 1e6);
    return 0;
}
