// A busy line: a router sends 16-byte chunks at the pace of a 38400-baud (or 115200-baud) line,
// in real time, to the window's open port; the window's thread's processor time as a share of
// one core, with the Line Log open and closed, each beside its floor (below).
// The four run in turn, round after round, so that the machine's load falls on each alike.
//   build/bin/busy_line_bench [--seconds 20] [--rounds 3] [--baud 38400|115200]
//                             [--only open,hex,closed,count,serialport]
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPort>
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
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LineLogWindow.h"
#include "PacedWriter.h"
#include "Pty.h"
#include "SerialComm.h"
#include "Spread.h"
#include "WindowStyle.h"
#include "frmRTR.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kChunkBytes = 16;

using kvl::bench::CpuSeconds;
using kvl::bench::PacedWriter;

// The router's end writes the same chunk again and again.
const std::string kRouterChunk = "ABCDEFGHIJKLMNOP";

// The floors read the same bytes from their own pseudo-terminal through a socket notifier,
// as QSerialPort does, one read for each time the descriptor turns readable, and show them at
// most ten times a second, as the window does: the count of bytes waiting (the window with the
// Line Log closed shows no more) or the hex of what came in, a line per showing, the last
// thousand kept (the Line Log open shows that and more). Painting each read as it comes would
// measure a program no one would write.
class FloorReader {
  public:
    explicit FloorReader(const std::string& device, QObject* parent) {
        fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) std::abort();
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, parent);
        QObject::connect(notifier_, &QSocketNotifier::activated, parent, [this] {
            char buffer[4096];
            const auto n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return;
            fresh_.append(buffer, static_cast<int>(n));
            total_ += n;
            if (!shown_.isActive()) {
                show_();
                shown_.start();
            }
        });
        shown_.setSingleShot(true);
        shown_.setInterval(100);
        QObject::connect(&shown_, &QTimer::timeout, parent, [this] {
            if (!fresh_.isEmpty()) show_();
        });
    }
    ~FloorReader() {
        delete notifier_;
        ::close(fd_);
    }
    void onShow(std::function<void()> show) { show_ = std::move(show); }
    // The bytes since the last showing, taken.
    QByteArray takeFresh() { return std::exchange(fresh_, {}); }
    qint64 total() const { return total_; }

  private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer shown_;
    QByteArray fresh_;
    qint64 total_ = 0;
    std::function<void()> show_;
};

// The floor for the window with the Line Log closed: a label with the count of bytes read.
class CountFloor : public QLabel {
  public:
    explicit CountFloor(const std::string& device) : reader_(device, this) {
        reader_.onShow([this] {
            reader_.takeFresh();
            setText(QStringLiteral("%1 bytes waiting for Get").arg(reader_.total()));
        });
    }

  private:
    FloorReader reader_;
};

// Not a floor but a reference, to tell Qt's own part from the window's: the count of bytes
// read through a QSerialPort, as the window's port reads them, shown as CountFloor shows it.
class SerialPortCount : public QLabel {
  public:
    explicit SerialPortCount(const std::string& device) {
        port_.setPortName(QString::fromStdString(device));
        if (!port_.open(QIODevice::ReadWrite)) std::abort();
        port_.setBaudRate(38400);
        shown_.setSingleShot(true);
        shown_.setInterval(100);
        connect(&port_, &QSerialPort::readyRead, this, [this] {
            total_ += port_.readAll().size();
            if (shown_.isActive()) {
                stale_ = true;
                return;
            }
            showCount();
            shown_.start();
        });
        connect(&shown_, &QTimer::timeout, this, [this] {
            if (stale_) showCount();
        });
    }

  private:
    void showCount() {
        stale_ = false;
        setText(QStringLiteral("%1 bytes waiting for Get").arg(total_));
    }
    QSerialPort port_;
    QTimer shown_;
    qint64 total_ = 0;
    bool stale_ = false;
};

// The floor for the window with the Line Log open: a text box of the hex that came in.
class HexFloor : public QPlainTextEdit {
  public:
    explicit HexFloor(const std::string& device) : reader_(device, this) {
        setReadOnly(true);
        setMaximumBlockCount(1000);
        reader_.onShow([this] { appendPlainText(reader_.takeFresh().toHex(' ')); });
    }

  private:
    FloorReader reader_;
};

// Turns the event loop for `seconds` of real time while a router sends; returns the processor
// seconds of the program's threads (Qt paints with a pool of its own), the router's left out,
// as a share of the real time that passed (a coarse timer may end the loop a little early).
double ShareOfCore(int seconds, int routerEnd, int baud) {
    QApplication::processEvents();
    const auto start = Clock::now();
    const double before = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    PacedWriter router(routerEnd, baud, kRouterChunk, kChunkBytes);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const double routerCpu = router.stop();
    QApplication::processEvents();
    const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before - routerCpu;
    return cpu / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char* argv[]) {
    int seconds = 20, rounds = 3, baud = 38400;
    // "open", "closed", "hex", "count", "serialport" or "floor" (hex and count), or a list of
    // them with commas: those alone.
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--baud") == 0) baud = std::max(1200, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new kvl::WindowStyle);

    kvl::test::PtyPair windowLine, hexFloorLine, countFloorLine, serialPortLine;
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

    HexFloor hexFloor(hexFloorLine.devicePath());
    hexFloor.resize(600, 400);
    hexFloor.show();
    CountFloor countFloor(countFloorLine.devicePath());
    SerialPortCount serialPortCount(serialPortLine.devicePath());
    serialPortCount.resize(300, 40);
    serialPortCount.show();
    countFloor.resize(300, 40);
    countFloor.show();

    // "--only closed,count": those alone, to profile them or to measure a change quickly.
    const auto wanted = [&only](const char* name) {
        if (only.empty()) return true;
        const std::string list = "," + only + ",";
        const bool floor = std::strcmp(name, "hex") == 0 || std::strcmp(name, "count") == 0;
        return list.find("," + std::string(name) + ",") != std::string::npos ||
               (floor && list.find(",floor,") != std::string::npos);
    };
    std::vector<double> logOpen, logClosed, hexShare, countShare, serialPortShare;
    for (int round = 0; round < rounds; ++round) {
        if (wanted("open")) {
            window.showLineLog();
            logOpen.push_back(ShareOfCore(seconds, windowLine.routerEnd(), baud));
            window.lineLogWindow().hide();
        }
        if (wanted("hex")) {
            hexShare.push_back(ShareOfCore(seconds, hexFloorLine.routerEnd(), baud));
        }
        if (wanted("closed")) {
            logClosed.push_back(ShareOfCore(seconds, windowLine.routerEnd(), baud));
        }
        if (wanted("count")) {
            countShare.push_back(ShareOfCore(seconds, countFloorLine.routerEnd(), baud));
        }
        if (wanted("serialport")) {
            serialPortShare.push_back(ShareOfCore(seconds, serialPortLine.routerEnd(), baud));
        }
    }
    std::printf("busy line at %d baud, %zu-byte chunks, %d interleaved rounds of %d s\n", baud,
                kChunkBytes, rounds, seconds);
    std::printf("share of one core: median (interquartile range) over the rounds\n");
    const auto share = [](const char* name, const std::vector<double>& values) {
        if (values.empty()) return;
        const kvl::bench::Spread s = kvl::bench::SpreadOf(values);
        std::printf("  %-36s %6.2f %%  (%.2f-%.2f %%)\n", name, 100 * s.median, 100 * s.lowQuartile,
                    100 * s.highQuartile);
    };
    share("window, Line Log open", logOpen);
    share("  floor: QPlainTextEdit of the hex", hexShare);
    share("window, Line Log closed", logClosed);
    share("  floor: QLabel of the count", countShare);
    share("  reference: QSerialPort's count", serialPortShare);
    // The ratio of the medians, the spread of the rounds' own ratios beside it; and the
    // window's part beyond its floor, in points of a core, for a floor that is itself above
    // an absolute target.
    const auto ratio = [](const char* name, const std::vector<double>& values,
                          const std::vector<double>& floor) {
        if (values.empty() || floor.empty()) return;
        const kvl::bench::Ratio ratio = kvl::bench::RatioBeside(values, floor);
        const kvl::bench::Spread beyond = kvl::bench::DifferenceBeside(values, floor);
        std::printf(
            "  %-30s %.2fx (%.2f-%.2fx); beyond it %+.2f %% of a core "
            "(%+.2f to %+.2f)\n",
            name, ratio.ofMedians, ratio.repetitions.lowQuartile, ratio.repetitions.highQuartile,
            100 * beyond.median, 100 * beyond.lowQuartile, 100 * beyond.highQuartile);
    };
    std::printf(
        "beside the floor: ratio of the medians (interquartile range of the rounds' "
        "ratios)\n");
    ratio("Line Log open, its floor", logOpen, hexShare);
    ratio("Line Log closed, its floor", logClosed, countShare);
    ratio("closed, the QSerialPort count", logClosed, serialPortShare);
    return 0;
}
