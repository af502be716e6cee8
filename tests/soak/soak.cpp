// A long run of the window on a pseudo-terminal, for faults that only time shows: Auto Take
// runs while the router end floods the line with random bytes and is unplugged and plugged
// back at random. After each replug the operator's round is played: Apply, then Auto Take
// checked again (a lost port stops it). Reports frames sent, bytes received, memory at the
// start and the end, and every way the window did not do what the operator expects.
//
//   kvlrtr-soak [SECONDS] [SEED]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "ModalAnswer.h"
#include "Pty.h"
#include "SerialComm.h"
#include "frmRTR.h"

namespace {

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

struct Figures {
    long framesSent = 0;     // Take frames the router end read (each Leitch frame ends in CR)
    long bytesToWindow = 0;  // random bytes the router end put on the line
    long bytesReceived = 0;  // bytes the window's Get showed
    int unplugs = 0;
    int replugs = 0;
    int errorBoxes = 0;
    int faults = 0;
};

class Soak : public QObject {
  public:
    Soak(int seconds, unsigned seed)
        : seconds_(seconds), random_(seed), window_([this](int port) {
              return port == 1 ? device_
                               : QStringLiteral("/dev/kvl-soak-no-such-port-%1").arg(port);
          }) {
        window_.show();
        plug();
        rssStart_ = ResidentKiB();
        clock_.start();

        every(10, [this] { flood(); });
        every(20, [this] { window_.timeAutoTick(); });  // faster than its one-second timer
        every(100, [this] { window_.timePortTick(); });
        every(500, [this] { get(); });
        every(10000, [this] { progress(); });
        // Apply reports in the Error box; the soak answers it and counts it.
        new kvl::test::ModalAnswer<QMessageBox>(
            [this](QMessageBox& box) {
                ++figures_.errorBoxes;
                std::printf("Error box: %s\n", box.text().toStdString().c_str());
                box.done(QMessageBox::Ok);
            },
            50, this);
        scheduleUnplug();
        QTimer::singleShot(seconds_ * 1000, this, [this] { finish(); });
    }

    int exitCode() const { return figures_.faults == 0 ? 0 : 1; }

  private:
    template <typename F>
    void every(int ms, F action) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, action);
        timer->start(ms);
    }

    void fault(const std::string& what) {
        ++figures_.faults;
        std::printf("FAULT at %llds: %s\n", static_cast<long long>(clock_.elapsed() / 1000),
                    what.c_str());
        std::fflush(stdout);
    }

    QPushButton* button(const char* name) {
        return window_.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QCheckBox* autoTake() { return window_.findChild<QCheckBox*>(QStringLiteral("chkAuto")); }

    // A new adapter on the line: a fresh pseudo-terminal, Apply, Auto Take checked again.
    void plug() {
        router_ = std::make_unique<kvl::test::PtyPair>();
        device_ = QString::fromStdString(router_->devicePath());
        const int end = router_->routerEnd();
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        reader_ = std::make_unique<QSocketNotifier>(end, QSocketNotifier::Read);
        connect(reader_.get(), &QSocketNotifier::activated, this, [this] { readFrames(); });
        const int boxesBefore = figures_.errorBoxes;
        button("cmdPort")->click();
        window_.timePortTick();
        if (!window_.comm().isOpen() || figures_.errorBoxes != boxesBefore) {
            fault("Apply did not open the replugged line " + router_->devicePath());
            return;
        }
        autoTake()->setChecked(true);
        if (!autoTake()->isChecked()) fault("Auto Take could not be checked on an open port");
        framesAtPlug_ = figures_.framesSent;
        QTimer::singleShot(2000, this, [this, generation = ++generation_] {
            if (generation == generation_ && router_ && figures_.framesSent == framesAtPlug_) {
                fault("no Take frame reached the router within 2 s of Auto Take");
            }
        });
    }

    void unplug() {
        ++figures_.unplugs;
        reader_.reset();
        router_->closeRouterEnd();
        router_.reset();
        QTimer::singleShot(3000, this, [this, generation = ++generation_] {
            if (generation != generation_) return;
            if (autoTake()->isChecked()) fault("Auto Take still running 3 s after the unplug");
            if (window_.comm().isOpen()) fault("the port still open 3 s after the unplug");
        });
        // A replug after at least 3 s, so that the window has had its chance to notice.
        QTimer::singleShot(3200 + pick(0, 1500), this, [this] {
            ++figures_.replugs;
            plug();
            scheduleUnplug();
        });
    }

    void scheduleUnplug() {
        QTimer::singleShot(pick(1000, 6000), this, [this] {
            if (router_) unplug();
        });
    }

    void flood() {
        if (!router_) return;
        std::string bytes(static_cast<std::size_t>(pick(0, 64)), '\0');
        for (char& c : bytes) c = static_cast<char>(pick(0, 255));
        const ssize_t n = ::write(router_->routerEnd(), bytes.data(), bytes.size());
        if (n > 0) figures_.bytesToWindow += n;
    }

    void readFrames() {
        char buffer[4096];
        ssize_t n;
        while (router_ && (n = ::read(router_->routerEnd(), buffer, sizeof buffer)) > 0) {
            for (ssize_t i = 0; i < n; ++i) figures_.framesSent += buffer[i] == '\r';
        }
    }

    void get() {
        if (!button("cmdGet")->isEnabled()) return;
        button("cmdGet")->click();
        figures_.bytesReceived += static_cast<long>(window_.received().size());
    }

    void progress() {
        std::printf("%4llds  frames sent %ld  bytes received %ld  unplugs %d  RSS %ld KiB\n",
                    static_cast<long long>(clock_.elapsed() / 1000), figures_.framesSent,
                    figures_.bytesReceived, figures_.unplugs, ResidentKiB());
        std::fflush(stdout);
    }

    void finish() {
        for (QTimer* timer : findChildren<QTimer*>()) timer->stop();
        get();
        const long rssEnd = ResidentKiB();
        std::printf(
            "soak: %d s, %d unplugs, %d replugs\n"
            "frames sent: %ld\n"
            "bytes flooded by the router: %ld, received by the window: %ld (the rest was still "
            "on the line at an unplug)\n"
            "RSS start: %ld KiB, end: %ld KiB\n"
            "Error boxes: %d, faults: %d\n",
            seconds_, figures_.unplugs, figures_.replugs, figures_.framesSent,
            figures_.bytesToWindow, figures_.bytesReceived, rssStart_, rssEnd, figures_.errorBoxes,
            figures_.faults);
        std::fflush(stdout);
        QApplication::quit();
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    int seconds_;
    std::mt19937 random_;
    QString device_;
    kvl::frmRTR window_;
    std::unique_ptr<kvl::test::PtyPair> router_;
    std::unique_ptr<QSocketNotifier> reader_;
    QElapsedTimer clock_;
    Figures figures_;
    long rssStart_ = 0;
    long framesAtPlug_ = 0;
    int generation_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: kvlrtr-soak [SECONDS] [SEED]\n");
        return 2;
    }
    std::printf("soak: the window on a pseudo-terminal for %d s, seed %u\n", seconds, seed);
    Soak soak(seconds, seed);
    const int status = QApplication::exec();
    return status != 0 ? status : soak.exitCode();
}
