// The whole chain of a hit: a status frame written on a referee module's
// terminal (the link device's pseudo-terminal) to the operator station's HUD
// showing the robot's new hit points (its label's text set). Twelve modules
// (ten robots, two bases) report 50 times a second each; two stations are
// logged in. Console, stations and simulators run in one process, as the
// end-to-end test lays them out, in the private network namespace:
//
//   tools/netns-run build/bench/bench_chain/bench_chain [hits]
//
// Prints p50, p99 and the maximum of the hit-to-label latency.
#include "benchstats.h"
#include "matchrig.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KARVONA_TEST_SCREEN);
    QApplication app(argc, argv);
    const int hits = argc > 1 ? std::atoi(argv[1]) : 1000;

    MatchRig rig;
    if (!rig.stationsLoggedIn()) {
        std::fprintf(stderr, "the stations did not log in\n");
        return 1;
    }
    // Twelve modules in all, each reporting 50 times a second.
    for (const std::uint8_t address : {0x33, 0x41, 0x52, 0x83, 0x91, 0xA2})
        rig.link().addModule(address, 0xC0000000u + address, 1000);
    rig.link().startReporting(50);
    QTest::qWait(2000);

    QLabel* label = rig.red().hud().findChild<QLabel*>("hpValueLabel");
    std::vector<double> latencies;
    int hp = 1000;
    for (int i = 0; i < hits; ++i) {
        if (hp <= 10) {
            hp = 1000;
            rig.link().setHp(MatchRig::RED_1, 1000);
            QTest::qWait(100);
        }
        hp -= 7;
        const QString expected = QString::number(hp);
        const auto start = std::chrono::steady_clock::now();
        if (!rig.link().hit(MatchRig::RED_1, i % 16, 7))
            return 1;
        QElapsedTimer waited;
        waited.start();
        while (label->text() != expected && waited.elapsed() < 2000)
            QCoreApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        if (label->text() != expected) {
            std::fprintf(stderr, "hit %d not shown\n", i);
            continue;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        QTest::qWait(20);
    }
    std::printf("hit to HUD label, %zu hits, 12 modules at 50 Hz, 2 stations: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.99),
                *std::max_element(latencies.begin(), latencies.end()));
    return 0;
}
