// Opens the motor dataset over a demo database (a file or a server) and reads
// every cell's display text, against a bare sqlite3 or libpq loop that reads
// the same rows into QStrings.
//   bench_dataset FILE [ROUNDS]   timing of both, best of ROUNDS (default 7), and the ratio
//   bench_dataset FILE memory     peak memory of the dataset path alone
//
// Fairness: both paths read through their own connection to the same file,
// the file's pages are in the page cache before anything is timed (one
// untimed pass of each), the order alternates between rounds, and besides
// the wall time each path's CPU time is measured, which other processes on
// a shared machine disturb far less. The ratio is taken from the best CPU
// times; the best wall times are printed beside them. The page faults show
// what the dataset pays for the memory its rows take (the bare loop keeps
// nothing), a cost that differs between machines.
#include "benchkit.h"
#include "database.h"

#include <QCoreApplication>
#include <sys/resource.h>

using namespace tolvaris;
using namespace tolvaris::bench;

namespace {

const QString kSql = QStringLiteral("select * from 车险投保单");

long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}


// The dataset's open and every display text a grid would ask for, RecID included.
qint64 viaDataset(Connection &c, qint64 *cells)
{
    Dataset d(QStringLiteral("AdoChexian"), kSql);
    d.setConnection(&c);
    d.open();
    qint64 total = 0;
    *cells = 0;
    const int rows = d.recordCount(), cols = d.columnCount();
    for (int r = 0; r < rows; ++r) {
        total += d.displayText(r, Dataset::kRecId).size();
        for (int col = 0; col < cols; ++col) total += d.displayText(r, col).size();
        *cells += cols;
    }
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString path = fileArg(argc, argv, "bench_dataset FILE [ROUNDS | memory]");
    auto conn = openDatabase(DbTarget::fromArgument(path));
    qint64 cells = 0;
    if (argc > 2 && qstrcmp(argv[2], "memory") == 0) {
        const long before = peakKb();
        QElapsedTimer t;
        t.start();
        const qint64 chars = viaDataset(*conn, &cells);
        std::printf("dataset: %lld cells, %lld chars, %.0f ms\n", (long long)cells, (long long)chars,
                    double(t.nsecsElapsed()) / 1e6);
        const double fileMb = double(QFileInfo(path).size()) / 1048576.0;
        std::printf("peak memory: %.1f MB (before open %.1f MB); database file %.1f MB; ratio %.2f\n",
                    peakKb() / 1024.0, before / 1024.0, fileMb, peakKb() / 1024.0 / fileMb);
        return 0;
    }
    const int rounds = countArg(argc, argv, 7);

    // Every cell as a QString: on a file integers as numbers and everything
    // else as its text; from a server every cell as the text it sends.
    Bare bare(path);
    auto run = [&](int which) {
        const long faults0 = minorFaults();
        const Stopwatch t;
        const qint64 chars = which == 0 ? bare.scanAsStrings(Statement(kSql), &cells) : viaDataset(*conn, &cells);
        const Cost c = t.elapsed();
        std::printf("  %s %7.0f ms wall %7.0f ms cpu %7ld page faults (%lld cells, %lld chars)\n",
                    which == 0 ? "bare   " : "dataset", c.wallMs, c.cpuMs, minorFaults() - faults0, (long long)cells,
                    (long long)chars);
        return c;
    };
    std::printf("warm-up (untimed: brings the file into the page cache)\n");
    run(0);
    run(1);
    Best best[2];
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d\n", round);
        for (int k = 0; k < 2; ++k) {
            const int which = (round + k) % 2;
            best[which].keep(run(which));
        }
    }
    std::printf("best of %d: bare %.0f ms cpu (%.0f wall), dataset %.0f ms cpu (%.0f wall); "
                "ratio %.2f cpu (%.2f wall)\n",
                rounds, best[0].cpuMs, best[0].wallMs, best[1].cpuMs, best[1].wallMs, best[1].cpuMs / best[0].cpuMs,
                best[1].wallMs / best[0].wallMs);
    return 0;
}
