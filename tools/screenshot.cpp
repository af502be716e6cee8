// Renders the window into a PNG file, for the README and for checking the layout by eye:
//   build/bin/kvlrtr-screenshot docs/window.png
// Port 1 is wired to a pseudo-terminal that plays the router: the picture shows a real
// Leitch Take going out and a real answer fetched with Get. With "long" after the file name
// it is a Pro-Bell Take on all eight levels and a 200-byte answer, too long for the panels,
// with more bytes waiting for Get; with "start" the window as it opens; with "about" the
// About box; with "ports" the port list open, with an FTDI adapter on port 33 and a device
// beyond the table, scrolled to its end; with "linelog" the Line Log after the Take, its answer, an
// Ack and a tally.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "LineLogWindow.h"
#include "PortCatalog.h"
#include "WindowStyle.h"
#include "frmRTR.h"

int main(int argc, char* argv[]) {
    const bool longFrames = argc == 3 && std::strcmp(argv[2], "long") == 0;
    const bool atStart = argc == 3 && std::strcmp(argv[2], "start") == 0;
    const bool about = argc == 3 && std::strcmp(argv[2], "about") == 0;
    const bool simulated = argc == 3 && std::strcmp(argv[2], "simulated") == 0;
    const bool ports = argc == 3 && std::strcmp(argv[2], "ports") == 0;
    const bool lineLog = argc == 3 && std::strcmp(argv[2], "linelog") == 0;
    if (argc != 2 && !longFrames && !atStart && !about && !simulated && !ports && !lineLog) {
        std::fprintf(stderr,
                     "usage: kvlrtr-screenshot OUTPUT.png [long | start | about | "
                     "simulated | ports | linelog]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new kvl::WindowStyle);

    int router = -1;
    int line = -1;
    char device[256] = {};
    if (::openpty(&router, &line, device, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "kvlrtr-screenshot: no pseudo-terminal\n");
        return 1;
    }
    termios raw{};
    ::tcgetattr(line, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(line, TCSANOW, &raw);
    const QString routerDevice = QString::fromLocal8Bit(device);

    const kvl::PortLister sample = [] {
        return QList<kvl::PresentPort>{
            {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ01-if00-port0",
             "FTDI", "FT232R USB UART", "A9XYZ01", 0x0403, 0x6001},
            {"/dev/ttyAMA0", {}, {}, "PL011 UART", {}, -1, -1}};
    };
    kvl::frmRTR window([&](int port) { return port == 1 ? routerDevice : kvl::PortDevice(port); },
                       nullptr, ports ? sample : kvl::PortLister(kvl::SystemPorts));
    window.show();
    QApplication::processEvents();
    auto save = [&] {
        if (window.grab().save(QString::fromLocal8Bit(argv[1]))) return true;
        std::fprintf(stderr, "kvlrtr-screenshot: cannot write %s\n", argv[1]);
        return false;
    };
    if (atStart) return save() ? 0 : 1;
    if (ports) {
        auto* list = window.findChild<QComboBox*>("cmbPort");
        list->setCurrentIndex(32);
        list->showPopup();
        QApplication::processEvents();
        list->view()->scrollToBottom();
        QApplication::processEvents();
        QWidget* popup = list->view()->window();
        QPixmap shot(window.width() + 260, std::max(window.height(), popup->height() + 40));
        shot.fill(Qt::darkGray);
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, window.grab());
        painter.drawPixmap(list->mapTo(&window, QPoint(0, list->height())), popup->grab());
        painter.end();
        return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
    }
    if (about) {
        window.findChild<QToolButton*>("cmdAbout")->click();
        QApplication::processEvents();
        QWidget* box = window.findChild<QWidget*>("aboutBox");
        return box && box->grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
    }
    auto press = [&](const char* name) { window.findChild<QPushButton*>(name)->click(); };
    auto turn = [](int ms) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) QApplication::processEvents();
    };
    if (simulated) {
        window.openSimulatedRouter();
        window.findChild<QCheckBox*>("chkPro1")->setChecked(false);
        window.findChild<QCheckBox*>("chkPro9")->setChecked(true);
        press("cmdTake");
        press("cmdQuery");
        turn(300);
        press("cmdGet");
        press("cmdDecode");
        QApplication::processEvents();
        return save() ? 0 : 1;
    }
    press("cmdPort");
    window.timePortTick();
    if (longFrames) {
        window.findChild<QCheckBox*>("chkPro4")->setChecked(false);
        window.findChild<QCheckBox*>("chkPro1")->setChecked(false);
        window.findChild<QCheckBox*>("chkPro4")->setChecked(true);
        for (int level = 1; level <= 8; ++level) {
            window.findChild<QCheckBox*>(QStringLiteral("chkLevel%1").arg(level))->setChecked(true);
        }
    }
    press("cmdTake");

    std::string answer = "\x10\x02\x41\x10\x03";
    if (longFrames) {
        answer.clear();
        for (int i = 0; i < 200; ++i) answer += static_cast<char>('0' + i % 10);
    }
    if (::write(router, answer.data(), answer.size()) < 0) return 1;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300) QApplication::processEvents();
    press("cmdGet");
    if (longFrames) {
        if (::write(router, answer.data(), 23) < 0) return 1;
        waited.restart();
        while (waited.elapsed() < 300) QApplication::processEvents();
        press("cmdLock");
    }
    QApplication::processEvents();
    if (lineLog) {
        press("Command1");
        const std::string tally = "S:1\r";
        if (::write(router, tally.data(), tally.size()) < 0) return 1;
        waited.restart();
        while (waited.elapsed() < 300) QApplication::processEvents();
        window.showLineLog();
        QApplication::processEvents();
        return window.lineLogWindow().grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
    }
    if (!save()) return 1;
    ::close(line);
    ::close(router);
    return 0;
}
