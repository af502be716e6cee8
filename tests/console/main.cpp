#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "WindowStyle.h"

// The window tests run on the offscreen platform: no display, no window manager.
int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // The recent ports and the ports file live in a configuration folder of the run's own,
    // never the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Karvell"));
    QCoreApplication::setApplicationName(QStringLiteral("kvlrtr-tests"));
    QApplication::setStyle(new kvl::WindowStyle);
    return RUN_ALL_TESTS();
}
