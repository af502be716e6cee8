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

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double medianUs = 0;
    double p99Us = 0;
};

Figures RoundTrips(const QString& address, kvl::test::PtyPair& router, int count) {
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
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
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
    const Figures raw = RoundTrips(server.rawAddress(), server.rawRouter(), count);
    const Figures telnet = RoundTrips(server.rfc2217Address(), server.rfc2217Router(), count);
    std::printf("20-byte round trip through ser2net on loopback, %d trips each\n", count);
    std::printf("  tcp:// (floor)  median %8.1f us   p99 %8.1f us\n", raw.medianUs, raw.p99Us);
    std::printf("  rfc2217://      median %8.1f us   p99 %8.1f us\n", telnet.medianUs,
                telnet.p99Us);
    std::printf("  ratio to floor  median %8.2f      p99 %8.2f\n", telnet.medianUs / raw.medianUs,
                telnet.p99Us / raw.p99Us);
    return 0;
}
