// Round trip of a 20-byte frame through a serial device server on loopback: the component
// sends, ser2net passes it to a pseudo-terminal whose far end echoes it, and the component
// has all 20 bytes back. rfc2217:// (Telnet, COM-port option, FF escaped both ways) beside
// tcp:// (raw) through the same ser2net as the floor.
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "Ser2Net.h"
#include "SerialComm.h"
#include "Spread.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double medianUs = 0;
    double p99Us = 0;
};

Figures FiguresOf(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

// The round trips' times in microseconds, after fifty to warm up.
std::vector<double> RoundTrips(const QString& address, kvl::test::PtyPair& router, int count) {
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        while (!stop) {
            const kvl::ByteString frame = router.read(20, 200);
            if (!frame.empty()) router.write(frame);
        }
    });
    kvl::SerialComm comm;
    comm.setDevice(address);
    comm.setLineSettings(QStringLiteral("115200,N,8,1"));
    comm.setIsOpen(true);
    // An NVision-like frame: it begins with FF, and one more FF inside.
    kvl::ByteString frame(20, '\x41');
    frame[0] = '\xFF';
    frame[7] = '\xFF';
    std::vector<double> micros;
    for (int i = 0; i < count + 50; ++i) {
        const auto start = Clock::now();
        comm.sendText(frame);
        while (comm.pendingInputCount() < 20) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const auto end = Clock::now();
        if (comm.receivedText() != frame) std::fprintf(stderr, "echo differs\n");
        if (i >= 50)
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    comm.setIsOpen(false);
    stop = true;
    echo.join();
    return micros;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    kvl::test::Ser2Net server;
    if (!server.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.failure()));
        return 1;
    }
    // Rounds of both in turn, so that the machine's load falls on each alike; the ratio is
    // of the medians over every trip, its spread that of the rounds' own ratios.
    constexpr int kRounds = 5;
    const int perRound = std::max(20, count / kRounds);
    std::vector<double> rawTrips, telnetTrips, rawMedians, telnetMedians, rawP99, telnetP99;
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<double> raw =
            RoundTrips(server.rawAddress(), server.rawRouter(), perRound);
        const std::vector<double> telnet =
            RoundTrips(server.rfc2217Address(), server.rfc2217Router(), perRound);
        rawTrips.insert(rawTrips.end(), raw.begin(), raw.end());
        telnetTrips.insert(telnetTrips.end(), telnet.begin(), telnet.end());
        rawMedians.push_back(FiguresOf(raw).medianUs);
        telnetMedians.push_back(FiguresOf(telnet).medianUs);
        rawP99.push_back(FiguresOf(raw).p99Us);
        telnetP99.push_back(FiguresOf(telnet).p99Us);
    }
    const Figures raw = FiguresOf(rawTrips), telnet = FiguresOf(telnetTrips);
    const kvl::bench::Spread rawSpread = kvl::bench::SpreadOf(rawTrips);
    const kvl::bench::Spread telnetSpread = kvl::bench::SpreadOf(telnetTrips);
    const kvl::bench::Ratio medianRatio = kvl::bench::RatioBeside(telnetMedians, rawMedians);
    const kvl::bench::Ratio p99Ratio = kvl::bench::RatioBeside(telnetP99, rawP99);
    std::printf(
        "20-byte round trip through ser2net on loopback, %d interleaved rounds of %d "
        "trips each: median (interquartile range)\n",
        kRounds, perRound);
    std::printf("  tcp:// (floor)  median %8.1f us (%.1f-%.1f)   p99 %8.1f us\n", raw.medianUs,
                rawSpread.lowQuartile, rawSpread.highQuartile, raw.p99Us);
    std::printf("  rfc2217://      median %8.1f us (%.1f-%.1f)   p99 %8.1f us\n", telnet.medianUs,
                telnetSpread.lowQuartile, telnetSpread.highQuartile, telnet.p99Us);
    std::printf(
        "  ratio to floor  median %8.2f (rounds %.2f-%.2f)   p99 %8.2f (rounds %.2f-%.2f)\n",
        medianRatio.ofMedians, medianRatio.repetitions.lowQuartile,
        medianRatio.repetitions.highQuartile, p99Ratio.ofMedians, p99Ratio.repetitions.lowQuartile,
        p99Ratio.repetitions.highQuartile);
    return 0;
}
