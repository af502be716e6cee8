// The window as a program of its own, with port 1 on the device named on the command line,
// for tests that need the window as a process. It presses Apply, says whether the port
// opened (after the text of the Error box when Apply showed one, which it then closes as
// the operator's OK does), and runs until it is closed or stopped by a signal, the way the
// program does.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

#include "ModalAnswer.h"
#include "SerialComm.h"
#include "SignalWatch.h"
#include "frmRTR.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_on_device DEVICE\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString device = QString::fromLocal8Bit(argv[1]);
    kvl::frmRTR window([device](int port) {
        return port == 1 ? device : QStringLiteral("/dev/kvl-test-no-such-port-%1").arg(port);
    });
    const kvl::SignalWatch stopped([] { QApplication::quit(); });
    window.show();
    // Runs inside the Error box's own event loop, once the box is up.
    const kvl::test::ModalAnswer<QMessageBox> answer([](QMessageBox& box) {
        std::printf("%s: %s\n", qPrintable(box.windowTitle()), qPrintable(box.text()));
        box.accept();
    });
    window.findChild<QPushButton*>(QStringLiteral("cmdPort"))->click();
    std::puts(window.comm().isOpen() ? "open" : "closed");
    std::fflush(stdout);
    return QApplication::exec();
}
