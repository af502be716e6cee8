// Renders the window as the operator first sees it into a PNG file, for the README and for
// checking the layout by eye: build/bin/kvlrtr-screenshot docs/window.png
#include <QApplication>
#include <QPixmap>
#include <QStyleFactory>

#include <cstdio>

#include "frmRTR.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvlrtr-screenshot OUTPUT.png\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    kvl::frmRTR window;
    window.show();
    window.timePortTick();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "kvlrtr-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
