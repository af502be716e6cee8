// The window's event loop while Apply opens a network port whose address never answers (a
// loopback listener with a full backlog): the longest gap between turns of the loop during the
// open, beside the same window left idle for as long. Offscreen platform, in this process.
//   build/bin/open_stall_bench [--seconds 3] [--rounds 3]
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "DeviceServer.h"
#include "SerialComm.h"
#include "frmRTR.h"

namespace {

// The longest time between two turns of the event loop while `seconds` pass, `during` called
// from the loop 100 ms in: a 1 ms timer notes each turn.
double LongestStallMs(double seconds, const std::function<void()>& during = {}) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    if (during) QTimer::singleShot(100, during);
    QTest::qWait(static_cast<int>(seconds * 1000));
    tick.stop();
    return static_cast<double>(longest) / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    double seconds = 3;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    }
    QApplication app(argc, argv);
    kvl::test::UnansweredPort unanswered;
    const QString address = unanswered.address();
    kvl::frmRTR window([&](int port) {
        return port == 1 ? address : QStringLiteral("/dev/kvl-bench-no-port-%1").arg(port);
    });
    window.show();
    QTest::qWait(200);  // first paint and start-up settle
    auto* apply = window.findChild<QPushButton*>(QStringLiteral("cmdPort"));

    std::printf("Longest event-loop stall over %.1f s (ms), %s\n", seconds,
                address.toStdString().c_str());
    std::printf("%-6s %12s %22s %8s\n", "round", "idle window", "Apply, never answered", "ratio");
    double worstIdle = 0;
    double worstOpening = 0;
    for (int round = 1; round <= rounds; ++round) {
        const double idle = LongestStallMs(seconds);
        bool opening = false;
        const double stall = LongestStallMs(seconds, [&] {
            QTest::mouseClick(apply, Qt::LeftButton);
            opening = window.comm().isOpening();
        });
        if (window.comm().isOpening()) QTest::mouseClick(apply, Qt::LeftButton);  // cancel
        std::printf("%-6d %12.2f %22.2f %8.2f%s\n", round, idle, stall, stall / idle,
                    opening ? "" : "  (Apply did not leave the port opening)");
        worstIdle = std::max(worstIdle, idle);
        worstOpening = std::max(worstOpening, stall);
    }
    std::printf("worst: idle %.2f ms, opening %.2f ms (target at most 50 ms)\n", worstIdle,
                worstOpening);
    return worstOpening <= 50 ? 0 : 1;
}
