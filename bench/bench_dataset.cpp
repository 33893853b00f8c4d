// Opens the motor dataset over a demo database and reads every cell's display
// text, against a bare sqlite3 loop that reads the same rows into QStrings.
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
#include "connection.h"
#include "database.h"
#include "dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <sys/resource.h>
#include <cstdio>
#include <ctime>

using namespace tolvaris;

namespace {

const QString kSql = QStringLiteral("select * from 车险投保单");

struct Cost {
    double wallMs = 0, cpuMs = 0;
};

long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Every cell as a QString: integers as numbers, everything else as its text.
qint64 bare(sqlite3 *db, qint64 *cells)
{
    const QByteArray sql = kSql.toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    qint64 total = 0;
    *cells = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            QString s;
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL: break;
            case SQLITE_INTEGER: s = QString::number(sqlite3_column_int64(st, i)); break;
            default:
                s = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                      sqlite3_column_bytes(st, i));
            }
            total += s.size();
            ++*cells;
        }
    }
    sqlite3_finalize(st);
    return total;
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

long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_dataset FILE [ROUNDS | memory]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    auto conn = openDatabase(path);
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
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "open: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    auto run = [&](int which) {
        QElapsedTimer t;
        const double cpu0 = cpuMs();
        const long faults0 = minorFaults();
        t.start();
        const qint64 chars = which == 0 ? bare(db, &cells) : viaDataset(*conn, &cells);
        const Cost c{double(t.nsecsElapsed()) / 1e6, cpuMs() - cpu0};
        std::printf("  %s %7.0f ms wall %7.0f ms cpu %7ld page faults (%lld cells, %lld chars)\n",
                    which == 0 ? "bare   " : "dataset", c.wallMs, c.cpuMs, minorFaults() - faults0, (long long)cells,
                    (long long)chars);
        return c;
    };
    std::printf("warm-up (untimed: brings the file into the page cache)\n");
    run(0);
    run(1);
    Cost best[2] = {{1e18, 1e18}, {1e18, 1e18}};
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d\n", round);
        for (int k = 0; k < 2; ++k) {
            const int which = (round + k) % 2;
            const Cost c = run(which);
            best[which].wallMs = std::min(best[which].wallMs, c.wallMs);
            best[which].cpuMs = std::min(best[which].cpuMs, c.cpuMs);
        }
    }
    sqlite3_close(db);
    std::printf("best of %d: bare %.0f ms cpu (%.0f wall), dataset %.0f ms cpu (%.0f wall); "
                "ratio %.2f cpu (%.2f wall)\n",
                rounds, best[0].cpuMs, best[0].wallMs, best[1].cpuMs, best[1].wallMs, best[1].cpuMs / best[0].cpuMs,
                best[1].wallMs / best[0].wallMs);
    return 0;
}
