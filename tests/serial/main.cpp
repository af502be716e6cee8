#include <QCoreApplication>

#include <gtest/gtest.h>

// The serial component needs an application object for its ports, and no window.
int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
