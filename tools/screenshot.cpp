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
#include <QScreen>
#include <QTabWidget>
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

namespace {

void Turn(int ms) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) QApplication::processEvents();
}

// The main window at the screen's left, centre or right, the companion windows opened as an
// operator opens them, the screen and each window saved.
bool ShootCompanions(kvl::frmRTR& window, const char* output, const char* mainAt) {
    const QRect screen = window.screen()->availableGeometry();
    const int frameWidth = window.frameGeometry().width();
    int x = screen.left();
    if (std::strcmp(mainAt, "centre") == 0) x = screen.center().x() - frameWidth / 2;
    if (std::strcmp(mainAt, "right") == 0) x = screen.right() + 1 - frameWidth;
    // Once the window manager has placed and framed it.
    Turn(500);
    window.move(x, screen.top());
    Turn(500);
    window.openSimulatedRouter();
    // A Take and a Query on the simulated router, for rows in the log and crosspoints known:
    // on Pesa (4 Level), whose router answers the Query (Leitch, the first box, has none).
    window.findChild<QCheckBox*>("chkPro1")->setChecked(false);
    window.findChild<QCheckBox*>("chkPro9")->setChecked(true);
    window.findChild<QPushButton*>("cmdTake")->click();
    window.findChild<QPushButton*>("cmdQuery")->click();
    Turn(300);
    window.showLineLog();
    Turn(300);
    window.showTap();
    Turn(300);
    window.showCrosspoints();
    Turn(300);
    window.findChild<QToolButton*>("cmdAbout")->click();
    Turn(800);
    const QString base = QString::fromLocal8Bit(output).chopped(4);
    bool saved = window.screen()->grabWindow(0).save(QString::fromLocal8Bit(output));
    const std::pair<const char*, QWidget*> shots[] = {
        {"main", &window},
        {"linelog", &window.lineLogWindow()},
        {"tap", &window.tapWindow()},
        {"crosspoints", &window.crosspointWindow()},
        {"about", window.findChild<QWidget*>("aboutBox")}};
    for (const auto& [name, shown] : shots) {
        if (!shown) continue;
        const QRect frame = shown->frameGeometry();
        std::fprintf(stdout, "%-12s frame %d,%d %dx%d\n", name, frame.x(), frame.y(), frame.width(),
                     frame.height());
        saved =
            shown->grab().save(base + QStringLiteral("-%1.png").arg(QLatin1String(name))) && saved;
    }
    // Each of the crosspoint view's panels.
    kvl::CrosspointWindow& crosspoints = window.crosspointWindow();
    for (int tab = 0; tab < crosspoints.panels()->count(); ++tab) {
        crosspoints.panels()->setCurrentIndex(tab);
        Turn(100);
        saved = crosspoints.grab().save(base + QStringLiteral("-crosspoints-tab%1.png").arg(tab)) &&
                saved;
    }
    return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool longFrames = argc == 3 && std::strcmp(argv[2], "long") == 0;
    const bool atStart = argc == 3 && std::strcmp(argv[2], "start") == 0;
    const bool about = argc == 3 && std::strcmp(argv[2], "about") == 0;
    const bool simulated = argc == 3 && std::strcmp(argv[2], "simulated") == 0;
    const bool ports = argc == 3 && std::strcmp(argv[2], "ports") == 0;
    const bool lineLog = argc == 3 && std::strcmp(argv[2], "linelog") == 0;
    const bool companions = (argc == 3 || argc == 4) && std::strcmp(argv[2], "companions") == 0;
    const char* mainAt = argc == 4 ? argv[3] : "left";
    if (argc != 2 && !longFrames && !atStart && !about && !simulated && !ports && !lineLog &&
        !companions) {
        std::fprintf(stderr,
                     "usage: kvlrtr-screenshot OUTPUT.png [long | start | about | "
                     "simulated | ports | linelog | companions [left | centre | right]]\n");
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
    if (companions) return ShootCompanions(window, argv[1], mainAt) ? 0 : 1;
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
