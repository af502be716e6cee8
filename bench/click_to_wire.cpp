// Click to wire: from a synthesised click on a command button to the first byte at the
// router's end of a pseudo-terminal, for the window's Take (Lock, Unlock, Query) beside a
// floor widget that writes one byte to its own pseudo-terminal on a click, before any paint.
// Both run in this process on the offscreen platform, interleaved sample by sample.
//   build/bin/click_to_wire_bench [--samples N] [--button cmdTake|cmdLock|cmdUnlock|cmdQuery]
#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Pty.h"
#include "SerialComm.h"
#include "WindowStyle.h"
#include "frmRTR.h"

namespace {

using Clock = std::chrono::steady_clock;

// The router's end of a line: a thread that stamps the arrival of the first byte of each
// burst and counts every byte.
class RouterEnd {
  public:
    RouterEnd() : device_(QString::fromStdString(line_.devicePath())) {
        reader_ = std::thread([this] { readLoop(); });
    }
    ~RouterEnd() {
        stop_ = true;
        reader_.join();
    }
    const QString& device() const { return device_; }

    void arm() {
        received_ = 0;
        firstByteAt_ = Clock::time_point::min().time_since_epoch().count();
    }
    bool arrived() const { return received_.load() > 0; }
    std::size_t received() const { return received_.load(); }
    Clock::time_point firstByteAt() const {
        return Clock::time_point(Clock::duration(firstByteAt_.load()));
    }

  private:
    void readLoop() {
        char buffer[4096];
        while (!stop_) {
            pollfd p{line_.routerEnd(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const auto now = Clock::now();
            const ssize_t n = ::read(line_.routerEnd(), buffer, sizeof buffer);
            if (n <= 0) continue;
            if (received_.load() == 0) firstByteAt_ = now.time_since_epoch().count();
            received_ += static_cast<std::size_t>(n);
        }
    }

    kvl::test::PtyPair line_;
    QString device_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> received_{0};
    std::atomic<Clock::rep> firstByteAt_{0};
};

// The floor: a plain widget that writes one byte straight to the line's descriptor when the
// mouse button is released over it, before anything paints: the least a Qt program can do
// between a click and the wire. (A QPushButton repaints itself pressed and released before
// its clicked signal, which the window's command buttons leave to the next turn of the event
// loop: a floor with it would be slower than the window.)
class FloorButton : public QWidget {
  public:
    explicit FloorButton(const QString& device) {
        fd_ = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        if (fd_ < 0) std::abort();
        resize(120, 40);
    }
    ~FloorButton() override { ::close(fd_); }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (rect().contains(event->position().toPoint()) && ::write(fd_, "T", 1) != 1) std::abort();
        QWidget::mouseReleaseEvent(event);
    }

  private:
    int fd_ = -1;
};

// Clicks and waits, running the event loop as the application would, until the frame's
// first byte is at the router's end. Returns microseconds, or -1 when nothing came.
double Sample(QWidget* button, RouterEnd& router, std::size_t expectBytes) {
    router.arm();
    const auto clicked = Clock::now();
    QTest::mouseClick(button, Qt::LeftButton);
    const auto deadline = clicked + std::chrono::seconds(2);
    while (!router.arrived() && Clock::now() < deadline) QApplication::processEvents();
    if (!router.arrived()) return -1;
    const double us =
        std::chrono::duration<double, std::micro>(router.firstByteAt() - clicked).count();
    // Let the rest of the frame, the panels and any paint settle outside the timed part.
    const auto settle = Clock::now() + std::chrono::milliseconds(3);
    while ((router.received() < expectBytes || Clock::now() < settle) && Clock::now() < deadline) {
        QApplication::processEvents();
    }
    return us;
}

double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const std::size_t i = std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()));
    return values[i];
}

}  // namespace

int main(int argc, char* argv[]) {
    int samples = 200;
    std::string buttonName = "cmdTake";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--samples") == 0) samples = std::max(10, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--button") == 0) buttonName = argv[i + 1];
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new kvl::WindowStyle);

    RouterEnd windowLine;
    RouterEnd floorLine;

    const QString lineDevice = windowLine.device();
    kvl::frmRTR window([&](int port) { return port == 1 ? lineDevice : kvl::PortDevice(port); });
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("cmdPort"))->click();
    window.timePortTick();
    if (!window.comm().isOpen()) {
        std::fprintf(stderr, "click_to_wire_bench: the window's port did not open\n");
        return 1;
    }
    // GVG 7000 by name gives every command a frame; Leitch, the default, has Take only.
    if (buttonName != "cmdTake")
        QTest::mouseClick(window.findChild<QCheckBox*>(QStringLiteral("chkPro7")), Qt::LeftButton);
    auto* command = window.findChild<QPushButton*>(QString::fromStdString(buttonName));
    if (!command || !command->isEnabled()) {
        std::fprintf(stderr, "click_to_wire_bench: no enabled button %s\n", buttonName.c_str());
        return 1;
    }

    FloorButton floor(floorLine.device());
    floor.show();
    QApplication::processEvents();

    // Warm both paths: first paints, first writes, lazily built tables.
    for (int i = 0; i < 10; ++i) {
        Sample(command, windowLine, 1);
        Sample(&floor, floorLine, 1);
    }

    std::vector<double> windowUs, floorUs;
    for (int i = 0; i < samples; ++i) {
        // Alternate which goes first so that neither always follows the other.
        const bool windowFirst = i % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == windowFirst) {
                const double us = Sample(command, windowLine, 1);
                if (us >= 0) windowUs.push_back(us);
            } else {
                const double us = Sample(&floor, floorLine, 1);
                if (us >= 0) floorUs.push_back(us);
            }
        }
    }
    if (windowUs.empty() || floorUs.empty()) {
        std::fprintf(stderr, "click_to_wire_bench: no bytes reached the line\n");
        return 1;
    }
    const double wMed = Quantile(windowUs, 0.5), fMed = Quantile(floorUs, 0.5);
    const double w95 = Quantile(windowUs, 0.95), f95 = Quantile(floorUs, 0.95);
    std::printf(
        "click to wire, %zu samples each (%s, microseconds): median (interquartile "
        "range), p95\n",
        windowUs.size(), buttonName.c_str());
    std::printf("  %-22s median %8.1f (%.1f-%.1f)   p95 %8.1f\n", "window", wMed,
                Quantile(windowUs, 0.25), Quantile(windowUs, 0.75), w95);
    std::printf("  %-22s median %8.1f (%.1f-%.1f)   p95 %8.1f\n", "one-widget floor", fMed,
                Quantile(floorUs, 0.25), Quantile(floorUs, 0.75), f95);
    std::printf("  %-22s median %+8.1f   p95 %+8.1f   (ratio %.2fx median, %.2fx p95)\n",
                "window's own part", wMed - fMed, w95 - f95, wMed / fMed, w95 / f95);
    return 0;
}
