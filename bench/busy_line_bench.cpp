// A busy line: a router sends 16-byte chunks at the pace of a 38400-baud (or 115200-baud) line,
// in real time, to the window's open port; the window's thread's processor time as a share of
// one core, with the Line Log open and closed, beside a floor: a QPlainTextEdit that takes the
// same bytes from its own pseudo-terminal through a socket notifier and appends each read as a
// line of hex, keeping the last thousand.
// The three run in turn, round after round, so that the machine's load falls on each alike.
//   build/bin/busy_line_bench [--seconds 20] [--rounds 3] [--baud 38400|115200]
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LineLogWindow.h"
#include "Pty.h"
#include "SerialComm.h"
#include "WindowStyle.h"
#include "frmRTR.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kChunkBytes = 16;

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Writes a chunk at the router's end every chunk-time of the line, from a thread of its own,
// for as long as it runs.
class PacedRouter {
  public:
    PacedRouter(int routerEnd, int baud) : fd_(routerEnd) {
        const double chunkSeconds = static_cast<double>(kChunkBytes) * 10.0 / baud;
        period_ = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(chunkSeconds));
        thread_ = std::thread([this] { run(); });
    }
    ~PacedRouter() { stop(); }
    // Stops sending; the processor time the sending took, which is not the program's.
    double stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        return ownCpu_;
    }

  private:
    void run() {
        char chunk[kChunkBytes];
        for (std::size_t i = 0; i < kChunkBytes; ++i) chunk[i] = static_cast<char>('A' + i);
        auto next = Clock::now();
        while (!stop_) {
            const auto n = ::write(fd_, chunk, sizeof chunk);
            if (n > 0) sent_ += static_cast<std::size_t>(n);
            next += period_;
            std::this_thread::sleep_until(next);
        }
        ownCpu_ = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    }

    int fd_;
    Clock::duration period_{};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    double ownCpu_ = 0;
};

// The floor: a text box that shows every byte that comes in as hex, and nothing else.
class FloorView : public QPlainTextEdit {
  public:
    explicit FloorView(const std::string& device) {
        fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) std::abort();
        setReadOnly(true);
        setMaximumBlockCount(1000);
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char buffer[4096];
            const auto n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) appendPlainText(QByteArray(buffer, static_cast<int>(n)).toHex(' '));
        });
    }
    ~FloorView() override {
        delete notifier_;
        ::close(fd_);
    }

  private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

// Turns the event loop for `seconds` of real time while a router sends; returns the processor
// seconds of the program's threads (Qt paints with a pool of its own), the router's left out.
double RunFor(int seconds, int routerEnd, int baud) {
    QApplication::processEvents();
    const double before = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    PacedRouter router(routerEnd, baud);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double routerCpu = router.stop();
    QApplication::processEvents();
    return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before - routerCpu;
}

struct Shares {
    std::vector<double> values;
    double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double spread() const {
        if (values.empty()) return 0;
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        return *hi - *lo;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    int seconds = 20, rounds = 3, baud = 38400;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--baud") == 0) baud = std::max(1200, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new kvl::WindowStyle);

    kvl::test::PtyPair windowLine, floorLine;
    const QString device = QString::fromStdString(windowLine.devicePath());
    kvl::frmRTR window([device](int) { return device; });
    window.show();
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdPort")), Qt::LeftButton);
    window.timePortTick();
    if (!window.comm().isOpen()) {
        std::fprintf(stderr, "busy_line_bench: the window's port did not open\n");
        return 1;
    }
    // Get is never pressed: the buffer fills to its bound and the count keeps changing.
    window.comm().setReceiveLimit(1u << 30);

    FloorView floor(floorLine.devicePath());
    floor.resize(600, 400);
    floor.show();

    Shares logOpen, logClosed, floorShare;
    for (int round = 0; round < rounds; ++round) {
        window.showLineLog();
        logOpen.values.push_back(RunFor(seconds, windowLine.routerEnd(), baud) / seconds);
        window.lineLogWindow().hide();
        logClosed.values.push_back(RunFor(seconds, windowLine.routerEnd(), baud) / seconds);
        floorShare.values.push_back(RunFor(seconds, floorLine.routerEnd(), baud) / seconds);
    }
    const double floorMedian = floorShare.median();
    std::printf("busy line at %d baud, %zu-byte chunks, %d rounds of %d s (share of one core)\n",
                baud, kChunkBytes, rounds, seconds);
    const auto row = [&](const char* name, const Shares& s) {
        std::printf("  %-32s median %6.2f %%   spread %5.2f %%   %.2fx the floor\n", name,
                    100 * s.median(), 100 * s.spread(),
                    floorMedian > 0 ? s.median() / floorMedian : 0.0);
    };
    row("window, Line Log open", logOpen);
    row("window, Line Log closed", logClosed);
    row("floor: QPlainTextEdit, hex", floorShare);
    return 0;
}
