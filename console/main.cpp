#include <QApplication>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>

#include "SignalWatch.h"
#include "frmRTR.h"

namespace {

// Qt aborts with a backtrace when it finds no display; say so plainly instead.
bool DisplayMissing() {
#if defined(Q_OS_LINUX)
    auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr || *value == '\0';
    };
    return unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM");
#else
    return false;
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
    if (DisplayMissing()) {
        std::fprintf(stderr,
                     "kvlrtr: no display to open the window on (DISPLAY is not set); "
                     "run it under a virtual one with: xvfb-run -a build/bin/kvlrtr\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setApplicationName(QStringLiteral("kvlrtr"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kvlrtr.svg")));
    kvl::frmRTR window;
    const kvl::SignalWatch stopped([] { QApplication::quit(); });  // the port closes on the way out
    window.show();
    return QApplication::exec();
}
