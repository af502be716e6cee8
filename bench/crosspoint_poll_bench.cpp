// Poll of 1024 destinations: the crosspoint view's Poll, from the window on the offscreen
// platform, against a Pesa router simulated by `kvlrtr-cli simulate --pty` in a process of its
// own, beside the floor: a plain loop that writes each status query to the same
// pseudo-terminal and reads each answer up to its line end. Runs interleave, the poll first.
// Also prints what the same poll takes on a 38400-baud line by the wire alone.
//   build/bin/crosspoint_poll_bench [--runs N] [--destinations N]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CommandRecord.h"
#include "CrosspointModel.h"
#include "CrosspointWindow.h"
#include "Dispatch.h"
#include "Poll.h"
#include "SerialComm.h"
#include "StatusRecord.h"
#include "WindowStyle.h"
#include "frmRTR.h"

namespace {

constexpr kvl::ProtocolId kProtocol = kvl::ProtocolId::Pesa4;

kvl::ByteString Query(int destination) {
    const std::string number = kvl::FourDigitForm(destination);
    return kvl::BuildFrame(
               kProtocol, kvl::Operation::Query,
               kvl::CommandRecord::Build(kvl::Operation::Query, {}, number, number, "", ""), {})
        .frame;
}

// The floor: write each query, read its answer up to CR LF, nothing else.
double FloorMs(const std::string& device, int destinations) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror(device.c_str());
        std::exit(4);
    }
    termios line{};
    ::tcgetattr(fd, &line);
    ::cfmakeraw(&line);
    ::cfsetspeed(&line, B9600);
    ::tcsetattr(fd, TCSANOW, &line);
    std::vector<kvl::ByteString> queries;
    for (int d = 1; d <= destinations; ++d) queries.push_back(Query(d));
    QElapsedTimer clock;
    clock.start();
    char chunk[256];
    for (const kvl::ByteString& query : queries) {
        if (::write(fd, query.data(), query.size()) != static_cast<ssize_t>(query.size())) {
            std::exit(4);
        }
        std::string answer;
        while (answer.size() < 2 || answer.compare(answer.size() - 2, 2, "\r\n") != 0) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) std::exit(3);
            answer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    ::close(fd);
    return ms;
}

// The window's Poll from Poll's button to its finished signal.
double PollMs(kvl::frmRTR& window, int destinations) {
    kvl::CrosspointWindow& view = window.crosspointWindow();
    view.model().clear();
    view.setRange(1, destinations);
    QEventLoop loop;
    QString summary;
    const auto connection =
        QObject::connect(&view.poll(), &kvl::StatusPoll::finished, [&](const QString& text) {
            summary = text;
            loop.quit();
        });
    QElapsedTimer clock;
    clock.start();
    view.findChild<QPushButton*>(QStringLiteral("cmdPoll"))->click();
    loop.exec();
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);
    if (view.poll().unanswered() != 0 || view.poll().done() != destinations) {
        std::fprintf(stderr, "poll incomplete: %s\n", summary.toLocal8Bit().constData());
        std::exit(1);
    }
    return ms;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int runs = 7;
    int destinations = 1024;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--destinations") == 0) {
            destinations = std::clamp(std::atoi(argv[i + 1]), 1, 1024);
        }
    }
    QApplication app(argc, argv);
    QApplication::setStyle(new kvl::WindowStyle);

    // The router prints a line per frame: to a file, so that a full pipe never stalls its
    // answers while the floor holds this thread. Its first line is the device.
    QTemporaryDir scratch;
    const QString printed = scratch.filePath(QStringLiteral("router.txt"));
    QProcess router;
    router.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    router.setStandardOutputFile(printed);
    router.start(QStringLiteral(KVLRTR_CLI), {"simulate", "--pty", "--protocol", "pesa-4"});
    QString device;
    for (int waited = 0; device.isEmpty() && waited < 10000; waited += 20) {
        QTest::qWait(20);
        QFile file(printed);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = file.readAll();
        if (text.contains('\n')) device = QString::fromLocal8Bit(text.left(text.indexOf('\n')));
    }
    if (device.isEmpty()) {
        std::fprintf(stderr, "kvlrtr-cli simulate --pty gave no device\n");
        return 4;
    }

    kvl::frmRTR window([&](int port) { return port == 1 ? device : QString(); });
    window.show();
    QTest::mouseClick(window.findChild<QCheckBox*>(QStringLiteral("chkPro9")), Qt::LeftButton);
    window.findChild<QPushButton*>(QStringLiteral("cmdPort"))->click();
    if (!window.comm().isOpen() || window.protocolId() != kProtocol) {
        std::fprintf(stderr, "the window did not open %s as Pesa (4 Level)\n",
                     device.toLocal8Bit().constData());
        return 4;
    }
    if (!qEnvironmentVariableIsSet("XPT_HIDDEN")) window.crosspointWindow().showBeside(window);
    PollMs(window, 16);  // warm: the window's first paint, the router's first frames

    std::vector<double> polls;
    std::vector<double> floors;
    std::vector<double> ratios;
    for (int run = 0; run < runs; ++run) {
        polls.push_back(PollMs(window, destinations));
        // The floor has the line to itself: the window's port closes meanwhile, or it would
        // read the answers too.
        window.comm().setIsOpen(false);
        floors.push_back(FloorMs(device.toStdString(), destinations));
        window.findChild<QPushButton*>(QStringLiteral("cmdPort"))->click();
        ratios.push_back(polls.back() / floors.back());
    }
    // 8 query bytes and 19 answer bytes a destination, ten bits a byte at 8N1.
    const double wireMs = destinations * 27 * 10 * 1000.0 / 38400.0;
    std::printf("Poll of %d Pesa (4 Level) destinations over a pseudo-terminal, %d runs\n",
                destinations, runs);
    std::printf("  window's Poll: median %.1f ms (%.1f to %.1f)\n", Median(polls),
                *std::min_element(polls.begin(), polls.end()),
                *std::max_element(polls.begin(), polls.end()));
    std::printf("  floor (write, read to CR LF): median %.1f ms (%.1f to %.1f)\n", Median(floors),
                *std::min_element(floors.begin(), floors.end()),
                *std::max_element(floors.begin(), floors.end()));
    std::printf("  ratio: median %.2fx (%.2f to %.2f), target at most 1.20x\n", Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf(
        "  the same poll on a 38400-baud line, by the wire alone (27 bytes a "
        "destination): %.0f ms\n",
        wireMs);
    window.comm().setIsOpen(false);
    router.terminate();
    router.waitForFinished(3000);
    return 0;
}
