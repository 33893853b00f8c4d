// The cost of a login's password work with the program's hashing limits:
// verifying a stored hash (every login), and a legacy plain value compared
// and replaced by its hash (the first login on an older file).
//   bench_password [ROUNDS]     median and worst of ROUNDS runs (default 15)
#include "password.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tolvaris;

namespace {

struct Figures {
    double median, worst;
};

Figures measure(int rounds, const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void print(const char *what, Figures f)
{
    std::printf("%-34s median %7.1f ms   worst %7.1f ms\n", what, f.median, f.worst);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 15;
    const QString typed = QStringLiteral("密码Secret1");
    const QString stored = password::hash(typed);
    std::printf("%s\n", qPrintable(stored.section(QLatin1Char('$'), 0, 3) + QStringLiteral("$...")));

    bool ok = true;
    print("hash (new or changed password)", measure(rounds, [&] { ok &= password::isHash(password::hash(typed)); }));
    print("login through a hash", measure(rounds, [&] { ok &= password::verify(typed, stored); }));
    print("first login on a plain value", measure(rounds, [&] {
              ok &= password::verify(typed, typed) && password::needsRehash(typed)
                  && password::isHash(password::hash(typed));
          }));
    print("wrong password against a hash", measure(rounds, [&] { ok &= !password::verify(QStringLiteral("x"), stored); }));
    if (!ok) {
        std::fprintf(stderr, "a result was wrong\n");
        return 1;
    }
    return 0;
}
