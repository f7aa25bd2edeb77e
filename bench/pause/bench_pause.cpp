// SPDX-License-Identifier: GPL-3.0-or-later
// Measurements behind bench/pause/run, one per invocation, printed as plain numbers:
//   bench_pause pause SECONDS    CPU milliseconds (user + system) and wall milliseconds of one
//                                Pause(SECONDS) on the computer's clock
//   bench_pause idle SECONDS     the same for a plain QEventLoop left idle as long: the baseline
//   bench_pause textnumber CHARS milliseconds of one TextToNumber of a text of CHARS characters
#include "core/numtext.h"
#include "core/pause.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

template<typename Wait>
void measureWait(Wait wait)
{
    QElapsedTimer wall;
    const double cpuBefore = cpuMs();
    wall.start();
    wait();
    const qint64 wallNs = wall.nsecsElapsed();
    const double cpu = cpuMs() - cpuBefore;
    std::printf("%.3f %.3f\n", cpu, double(wallNs) / 1e6);
}

// Digits with a point after the first, the longest kind of number a text can hold.
QString longNumber(qsizetype chars)
{
    QString text(chars, u'0');
    for (qsizetype i = 0; i < chars; ++i)
        text[i] = QChar(u'0' + char16_t((i * 7 + 3) % 10));
    if (chars > 2)
        text[1] = u'.';
    return text;
}

int usage()
{
    std::fprintf(stderr, "usage: bench_pause pause SECONDS | idle SECONDS | textnumber CHARS\n");
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3)
        return usage();
    const char *what = argv[1];
    const double amount = std::atof(argv[2]);
    QApplication app(argc, argv);

    if (std::strcmp(what, "pause") == 0) {
        measureWait([amount] { Pause(float(amount)); });
    } else if (std::strcmp(what, "idle") == 0) {
        measureWait([amount] {
            QEventLoop loop;
            QTimer::singleShot(std::chrono::milliseconds(qint64(amount * 1000)), Qt::PreciseTimer,
                               &loop, &QEventLoop::quit);
            loop.exec();
        });
    } else if (std::strcmp(what, "textnumber") == 0) {
        const QString text = longNumber(qsizetype(amount));
        volatile double sink = TextToNumber(text); // warms the caches and the allocator
        QElapsedTimer timer;
        timer.start();
        sink = TextToNumber(text);
        const qint64 ns = timer.nsecsElapsed();
        (void)sink;
        std::printf("%.3f\n", double(ns) / 1e6);
    } else {
        return usage();
    }
    return 0;
}
