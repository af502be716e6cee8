// The Tap window listening to a busy line both ways: a controller and a router each send a
// continuous stream of Leitch takes at the pace of a 115200-baud line, in real time, to the
// tap's two ports, with the Tap window open and the main window beside it; the program's
// processor time as a share of one core, beside a floor: a plain program that reads the same
// two streams by socket notifiers and shows their hex in a QPlainTextEdit at most ten times a
// second. The tap and the floor run in turn, round after round, so the machine's load falls
// on each alike. The limit is 3 % of one core.
// With --hidden the Tap window is closed while the tap runs: the engine's own share.
//   build/bin/tap_window_bench [--seconds 60] [--rounds 1] [--baud 115200] [--hidden]
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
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
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PacedWriter.h"
#include "PortList.h"
#include "Pty.h"
#include "Tap.h"
#include "TapWindow.h"
#include "WindowStyle.h"
#include "frmRTR.h"

namespace {

constexpr std::size_t kChunkBytes = 16;

using kvl::bench::CpuSeconds;
using kvl::bench::PacedWriter;

// Each side's far end writes a stream of Leitch takes.
const std::string kTakes = "@ X:012/0,0\r";

// The floor: both streams read by socket notifiers, one read for each time a descriptor turns
// readable, as QSerialPort does, and their hex shown at most ten times a second, a line per
// showing, the last thousand kept.
class HexFloor : public QPlainTextEdit {
  public:
    explicit HexFloor(const std::vector<std::string>& devices) {
        setReadOnly(true);
        setMaximumBlockCount(1000);
        for (const std::string& device : devices) {
            const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (fd < 0) std::abort();
            fds_.push_back(fd);
            auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this, fd] {
                char buffer[4096];
                const auto n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) return;
                fresh_.append(buffer, static_cast<int>(n));
                if (!shown_.isActive()) {
                    showFresh();
                    shown_.start();
                }
            });
        }
        shown_.setSingleShot(true);
        shown_.setInterval(100);
        connect(&shown_, &QTimer::timeout, this, [this] {
            if (!fresh_.isEmpty()) showFresh();
        });
    }
    ~HexFloor() override {
        for (int fd : fds_) ::close(fd);
    }

  private:
    void showFresh() { appendPlainText(std::exchange(fresh_, {}).toHex(' ')); }

    std::vector<int> fds_;
    QTimer shown_;
    QByteArray fresh_;
};

struct Run {
    double share = 0;
    std::uint64_t sent = 0;
};

// Turns the event loop for `seconds` while both ends send; the share of one core the
// program's threads took, the senders' own time left out.
Run RunFor(int seconds, const std::vector<int>& ends, int baud) {
    QApplication::processEvents();
    const double before = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::vector<std::unique_ptr<PacedWriter>> senders;
    for (int end : ends)
        senders.push_back(std::make_unique<PacedWriter>(end, baud, kTakes, kChunkBytes));
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    Run run;
    double sendersCpu = 0;
    for (auto& sender : senders) {
        sender->stop();
        sendersCpu += sender->ownCpu();
        run.sent += sender->sent();
    }
    QTest::qWait(200);  // what was on the line when the senders stopped is read too
    run.share = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before - sendersCpu) / seconds;
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    int seconds = 60, rounds = 1, baud = 115200;
    bool hidden = false;
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        if (std::strcmp(argv[i], "--hidden") == 0) hidden = true;
        if (valued && std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[++i]));
        else if (valued && std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (valued && std::strcmp(argv[i], "--baud") == 0)
            baud = std::max(1200, std::atoi(argv[++i]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new kvl::WindowStyle);

    kvl::test::PtyPair controllerLine, routerLine, floorA, floorB;
    const QString controller = QString::fromStdString(controllerLine.devicePath());
    const QString router = QString::fromStdString(routerLine.devicePath());
    kvl::frmRTR window(
        [&](int port) {
            return port == 2   ? controller
                   : port == 3 ? router
                               : QStringLiteral("/dev/kvl-bench-no-port-%1").arg(port);
        },
        nullptr, [] { return QList<kvl::PresentPort>{}; }, false);
    window.show();
    window.showTap();
    kvl::TapWindow& tapWindow = window.tapWindow();
    for (int side = 0; side < kvl::kTapSides; ++side) {
        auto* box = tapWindow.findChild<QComboBox*>(QStringLiteral("cmbTapPort%1").arg(side));
        box->setCurrentIndex(box->findData(QString::number(side + 2), kvl::kPortKeyRole));
        tapWindow.showLineSettings(side, QStringLiteral("%1,N,8,1").arg(baud));
    }
    tapWindow.start();
    if (!QTest::qWaitFor([&] { return tapWindow.tap().state() == kvl::TapState::Running; }, 5000)) {
        std::fprintf(stderr, "tap_window_bench: the tap did not start: %s\n",
                     qPrintable(tapWindow.stateText()));
        return 1;
    }

    if (hidden) tapWindow.close();
    HexFloor floor({floorA.devicePath(), floorB.devicePath()});
    floor.resize(600, 400);
    floor.show();

    std::vector<double> tapShares, floorShares;
    std::uint64_t sentToTap = 0;
    for (int round = 0; round < rounds; ++round) {
        const Run tapRun =
            RunFor(seconds, {controllerLine.routerEnd(), routerLine.routerEnd()}, baud);
        tapShares.push_back(tapRun.share);
        sentToTap += tapRun.sent;
        floorShares.push_back(
            RunFor(seconds, {floorA.routerEnd(), floorB.routerEnd()}, baud).share);
    }
    const kvl::TapCounts counts = tapWindow.tap().counts();
    const std::uint64_t read = counts.read[0] + counts.read[1];
    const double tapShare = Median(tapShares), floorShare = Median(floorShares);
    std::printf("Tap window listening at %d baud both ways, %zu-byte chunks, %d rounds of %d s\n",
                baud, kChunkBytes, rounds, seconds);
    std::printf("  tap window %-11s %6.2f %% of one core (limit 3 %%)", hidden ? "closed" : "open",
                100 * tapShare);
    if (floorShare > 0) std::printf("   %.2fx its floor", tapShare / floorShare);
    std::printf("\n  floor: QPlainTextEdit  %6.2f %% of one core\n", 100 * floorShare);
    std::printf("  bytes sent %llu, read by the tap %llu, %llu timeline entries, %llu dropped\n",
                static_cast<unsigned long long>(sentToTap), static_cast<unsigned long long>(read),
                static_cast<unsigned long long>(tapWindow.tap().log().entries().size()),
                static_cast<unsigned long long>(tapWindow.tap().log().droppedEntries()));
    tapWindow.stop();
    return read == sentToTap && tapShare <= 0.03 ? 0 : 2;
}
