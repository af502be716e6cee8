// The tap in Bridge beside a plain read-and-write loop in C++ (the floor), on fresh pseudo-
// terminal pairs of the same kind, in interleaved rounds:
//  - latency: a chunk written at side A's far end to its arrival at side B's far end (and back
//    the other way, every other chunk), median and 99th percentile over --chunks chunks; the
//    tap's own part is its figure less the floor's;
//  - throughput: both ways at once for --seconds, bytes counted and checked at both far ends;
//    the tap's resident memory sampled each second beside its log's bound.
//   build/bin/tap_bench [--chunks 1000] [--seconds 60] [--rounds 3]
// Throughput runs --rounds times for --seconds each, floor and tap in turn.
#include <QCoreApplication>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Dispatch.h"
#include "Pty.h"
#include "Tap.h"

namespace {

using kvl::ByteString;
using kvl::test::PtyPair;

double NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double ResidentMiB() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// The line's own end, opened raw as QSerialPort opens it.
int OpenRaw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The floor: one thread, as the tap's one event loop, that waits for either side to be
// readable, reads what is there and writes it to the other side.
class FloorLoop {
  public:
    FloorLoop(const std::string& a, const std::string& b) : a_(OpenRaw(a)), b_(OpenRaw(b)) {
        if (::pipe(wake_) != 0) std::exit(1);
    }
    ~FloorLoop() {
        for (int fd : {a_, b_, wake_[0], wake_[1]}) ::close(fd);
    }
    void run() {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            pollfd p[3] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(p, 3, -1) < 0) continue;
            if (p[2].revents) return;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & POLLIN)) continue;
                const ssize_t n = ::read(p[i].fd, buffer.data(), buffer.size());
                if (n <= 0) return;
                if (!WriteAll(p[1 - i].fd, buffer.data(), static_cast<std::size_t>(n))) return;
            }
        }
    }
    void stop() {
        const char byte = 0;
        if (::write(wake_[1], &byte, 1) != 1) std::exit(1);
    }

  private:
    int a_, b_;
    int wake_[2] = {-1, -1};
};

// The tap between the two lines, run by this thread's event loop until `done` is called from
// the driver's thread.
class TapUnderTest {
  public:
    TapUnderTest(const PtyPair& a, const PtyPair& b) {
        kvl::TapOptions options;
        options.mode = kvl::TapMode::Bridge;
        options.protocol = kvl::ProtocolId::ProBell;
        options.sides[0].device = QString::fromStdString(a.devicePath());
        options.sides[1].device = QString::fromStdString(b.devicePath());
        QObject::connect(&tap, &kvl::Tap::stopped, [this](const kvl::TapStop& why) {
            if (why.failed) std::fprintf(stderr, "tap stopped: %s\n", qPrintable(why.description));
            failed = failed || why.failed;
        });
        tap.start(options);
        while (tap.state() == kvl::TapState::Opening) QCoreApplication::processEvents();
        if (tap.state() != kvl::TapState::Running) std::exit(1);
    }
    // Runs the event loop while `drive` runs on its own thread.
    void runWhile(const std::function<void()>& drive) {
        std::atomic<bool> finished{false};
        std::thread driver([&] {
            drive();
            finished = true;
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
        QCoreApplication::exec();
        driver.join();
    }
    void stop() {
        tap.stop();
        while (tap.state() != kvl::TapState::Stopped) QCoreApplication::processEvents();
    }

    kvl::Tap tap;
    bool failed = false;
};

struct Latency {
    double medianUs = 0;
    double p99Us = 0;
};

// Chunks one at a time, every other one the other way, each timed from its write at one far
// end to its last byte at the other.
Latency TimeChunks(PtyPair& a, PtyPair& b, int chunks) {
    std::array<bool, kvl::CommandRecord::kLevelCount> levels{};
    levels[0] = true;
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(chunks));
    for (int i = 0; i < chunks; ++i) {
        const auto record =
            kvl::CommandRecord::Build(kvl::Operation::Take, levels, std::to_string(1 + i % 900),
                                      std::to_string(1 + i % 7), "", "");
        const ByteString frame =
            kvl::BuildFrame(kvl::ProtocolId::ProBell, kvl::Operation::Take, record, {}).frame;
        PtyPair& from = i % 2 ? b : a;
        PtyPair& to = i % 2 ? a : b;
        const double start = NowUs();
        from.write(frame);
        const ByteString got = to.read(frame.size(), 5000);
        times.push_back(NowUs() - start);
        if (got != frame) {
            std::fprintf(stderr, "chunk %d arrived changed or short\n", i);
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 99 / 100)]};
}

struct Throughput {
    double bytesPerSecond = 0;
    std::uint64_t written = 0;   // at both far ends
    std::uint64_t received = 0;  // at both far ends, each byte checked
    bool intact = true;
    double residentStartMiB = 0, residentAfterFirstTenthMiB = 0, residentPeakMiB = 0,
           residentEndMiB = 0;
};

// The byte at `offset` of the stream one way: every value, in an order that a lost or
// repeated byte breaks.
char StreamByte(std::uint64_t offset, int way) {
    return static_cast<char>((offset * 31 + offset / 251 + static_cast<std::uint64_t>(way) * 97) &
                             0xFF);
}

// Both ways at once for `seconds`: a writer and a checking reader at each far end.
Throughput Pour(PtyPair& a, PtyPair& b, double seconds, double residentBeforeMiB) {
    Throughput result;
    result.residentStartMiB = residentBeforeMiB;
    std::atomic<bool> pouring{true};
    std::atomic<bool> writersDone{false};  // every write is counted in `written`
    std::array<std::atomic<std::uint64_t>, 2> written{};
    std::array<std::atomic<std::uint64_t>, 2> received{};
    std::atomic<bool> intact{true};
    const auto writer = [&](int way) {
        const int fd = (way == 0 ? a : b).routerEnd();
        std::vector<char> block(4096);
        std::uint64_t offset = 0;
        while (pouring) {
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = StreamByte(offset + i, way);
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n <= 0) continue;  // full again (the far end is non-blocking)
            offset += static_cast<std::uint64_t>(n);
            written[way] = offset;
        }
    };
    const auto reader = [&](int way) {
        const int fd = (way == 0 ? b : a).routerEnd();
        std::vector<char> buffer(1 << 16);
        std::uint64_t offset = 0;
        for (;;) {
            if (writersDone && offset >= written[way]) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, writersDone ? 1000 : 100) <= 0) {
                if (writersDone) break;  // the rest never came
                continue;
            }
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EAGAIN) continue;
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[static_cast<std::size_t>(i)] !=
                    StreamByte(offset + static_cast<std::uint64_t>(i), way)) {
                    intact = false;
                }
            }
            offset += static_cast<std::uint64_t>(n);
            received[way] = offset;
        }
    };
    for (const PtyPair* line : {&a, &b}) {
        ::fcntl(line->routerEnd(), F_SETFL, ::fcntl(line->routerEnd(), F_GETFL) | O_NONBLOCK);
    }
    const double start = NowUs();
    std::vector<std::thread> writers, readers;
    for (int way = 0; way < 2; ++way) {
        writers.emplace_back(writer, way);
        readers.emplace_back(reader, way);
    }
    double firstTenth = 0;
    while (NowUs() - start < seconds * 1e6) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double resident = ResidentMiB();
        result.residentPeakMiB = std::max(result.residentPeakMiB, resident);
        if (firstTenth == 0 && NowUs() - start >= seconds * 1e5) {
            firstTenth = resident;
        }
    }
    const double elapsedS = (NowUs() - start) / 1e6;
    const std::uint64_t receivedAtStop = received[0] + received[1];
    pouring = false;
    for (auto& thread : writers) thread.join();
    writersDone = true;
    for (auto& thread : readers) thread.join();
    result.residentAfterFirstTenthMiB = firstTenth;
    result.residentEndMiB = ResidentMiB();
    result.bytesPerSecond = static_cast<double>(receivedAtStop) / elapsedS;
    result.written = written[0] + written[1];
    result.received = received[0] + received[1];
    result.intact = intact && result.written == result.received;
    return result;
}

int IntOption(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    }
    return fallback;
}

double Spread(const std::vector<double>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return *high - *low;
}

double Middle(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int chunks = IntOption(argc, argv, "--chunks", 1000);
    const int seconds = IntOption(argc, argv, "--seconds", 60);
    const int rounds = std::max(1, IntOption(argc, argv, "--rounds", 3));

    std::vector<double> floorMedian, floorP99, tapMedian, tapP99;
    for (int round = 0; round < rounds; ++round) {
        {
            PtyPair a, b;
            FloorLoop floor(a.devicePath(), b.devicePath());
            std::thread driver([&] {
                const Latency l = TimeChunks(a, b, chunks);
                floorMedian.push_back(l.medianUs);
                floorP99.push_back(l.p99Us);
                floor.stop();
            });
            floor.run();
            driver.join();
        }
        {
            PtyPair a, b;
            TapUnderTest tap(a, b);
            tap.runWhile([&] {
                const Latency l = TimeChunks(a, b, chunks);
                tapMedian.push_back(l.medianUs);
                tapP99.push_back(l.p99Us);
            });
            tap.stop();
        }
    }
    const double fm = Middle(floorMedian), fp = Middle(floorP99), tm = Middle(tapMedian),
                 tp = Middle(tapP99);
    std::printf("latency over %d chunks, %d rounds (middle round; spread across rounds):\n", chunks,
                rounds);
    std::printf("  floor loop  median %7.1f us (spread %.1f)  p99 %7.1f us (spread %.1f)\n", fm,
                Spread(floorMedian), fp, Spread(floorP99));
    std::printf("  tap         median %7.1f us (spread %.1f)  p99 %7.1f us (spread %.1f)\n", tm,
                Spread(tapMedian), tp, Spread(tapP99));
    std::printf(
        "  tap's own part: median %.3f ms (target <= 0.2 ms), p99 %.3f ms (target <= 1 "
        "ms); ratio to floor %.2fx median, %.2fx p99\n",
        (tm - fm) / 1000.0, (tp - fp) / 1000.0, tm / fm, tp / fp);

    if (seconds <= 0) return 0;
    // Throughput in interleaved rounds too, floor then tap, so that a machine whose load
    // changes shows in both.
    std::vector<double> floorRates, tapRates, ratios;
    bool allIntact = true;
    // The process before any tap of these rounds: what each tap's run grows beyond it.
    const double residentBeforeMiB = ResidentMiB();
    for (int round = 0; round < rounds; ++round) {
        Throughput floorRun, tapRun;
        kvl::TapCounts counts;
        {
            PtyPair a, b;
            FloorLoop floor(a.devicePath(), b.devicePath());
            std::thread driver([&] {
                floorRun = Pour(a, b, seconds, residentBeforeMiB);
                floor.stop();
            });
            floor.run();
            driver.join();
        }
        bool tapFailed = false;
        std::size_t logBytes = 0;
        {
            PtyPair a, b;
            TapUnderTest tap(a, b);
            tap.runWhile([&] { tapRun = Pour(a, b, seconds, residentBeforeMiB); });
            counts = tap.tap.counts();
            logBytes = tap.tap.log().payloadBytes();
            tap.stop();
            tapFailed = tap.failed;
        }
        const bool intact = tapRun.intact && !tapFailed && floorRun.intact &&
                            counts.read[0] + counts.read[1] == tapRun.received &&
                            counts.written[0] + counts.written[1] == tapRun.received;
        allIntact = allIntact && intact;
        floorRates.push_back(floorRun.bytesPerSecond / 1e6);
        tapRates.push_back(tapRun.bytesPerSecond / 1e6);
        ratios.push_back(tapRun.bytesPerSecond / floorRun.bytesPerSecond);
        std::printf(
            "throughput round %d, both ways at once for %d s: floor %.2f MB/s, tap %.2f "
            "MB/s, ratio %.2fx; %s\n",
            round + 1, seconds, floorRates.back(), tapRates.back(), ratios.back(),
            intact ? "every byte arrived in order, counted alike at both far ends and "
                     "by the tap"
                   : "BYTES LOST OR CHANGED, or the tap stopped");
        std::printf(
            "  tap counts: read %llu + %llu, written %llu + %llu; far ends wrote %llu, "
            "received %llu\n",
            static_cast<unsigned long long>(counts.read[0]),
            static_cast<unsigned long long>(counts.read[1]),
            static_cast<unsigned long long>(counts.written[0]),
            static_cast<unsigned long long>(counts.written[1]),
            static_cast<unsigned long long>(tapRun.written),
            static_cast<unsigned long long>(tapRun.received));
        std::printf(
            "  tap resident memory: %.1f MiB before the rounds, %.1f after the first tenth, peak "
            "%.1f, %.1f at the end; beyond the log's bound (%.1f MiB held of 16): %.1f "
            "MiB (target <= 16)\n",
            tapRun.residentStartMiB, tapRun.residentAfterFirstTenthMiB, tapRun.residentPeakMiB,
            tapRun.residentEndMiB, static_cast<double>(logBytes) / (1024.0 * 1024.0),
            tapRun.residentPeakMiB - tapRun.residentStartMiB - 16.0);
    }
    std::printf(
        "throughput, middle of %d rounds: floor %.2f MB/s (spread %.2f), tap %.2f MB/s "
        "(spread %.2f), ratio %.2fx (spread %.2f; target >= 0.8x); %s\n",
        rounds, Middle(floorRates), Spread(floorRates), Middle(tapRates), Spread(tapRates),
        Middle(ratios), Spread(ratios), allIntact ? "nothing lost" : "BYTES LOST");
    return 0;
}
