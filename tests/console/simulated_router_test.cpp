// The "Simulated router" entry of the port list, end to end: Apply opens a router made in
// the window's own process, and Take, Query, Get and Decode work against it through the
// serial component, as on a real port.
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "RouterModel.h"
#include "SerialComm.h"
#include "SimulatedLine.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

using SimulatedRouterTest = WindowTest;

// Turns the event loop until the window's port holds `count` bytes for Get.
bool WaitForBytes(frmRTR& window, qsizetype count) {
    QElapsedTimer clock;
    clock.start();
    while (window.comm().pendingInputCount() < count && clock.elapsed() < 5000) {
        QSignalSpy arrived(&window.comm(), &SerialComm::bytesArrived);
        arrived.wait(100);
    }
    return window.comm().pendingInputCount() >= count;
}

TEST_F(SimulatedRouterTest, PesaTakeQueryGetDecodeShowTheSourcesTaken) {
    QComboBox* ports = list("cmbPort");
    EXPECT_EQ(ports->currentText(), "1");
    ports->setCurrentIndex(ports->count() - 1);
    ASSERT_EQ(ports->currentText(), "Simulated router");
    click("cmdPort");
    window->timePortTick();
    ASSERT_EQ(label("lblPort")->text(), "Open");
    // The entry shows its device as the other ports show theirs.
    const QString device = ports->itemData(ports->count() - 1, Qt::ToolTipRole).toString();
    EXPECT_TRUE(device.startsWith("/dev/")) << device.toStdString();
    EXPECT_EQ(window->comm().device(), device);

    chooseProtocol(ProtocolId::Pesa4);
    list("cmbDES")->setCurrentIndex(11);  // destination 12
    list("cmbSRC")->setCurrentIndex(4);   // source 5
    setLevels("11000000");
    click("cmdTake");
    list("cmbSRC")->setCurrentIndex(1023);  // source 1024
    setLevels("00100000");
    click("cmdTake");
    click("cmdQuery");
    ASSERT_TRUE(WaitForBytes(*window, 19));
    ASSERT_NE(window->simulatedRouter(), nullptr);
    EXPECT_EQ(window->simulatedRouter()->model().source(12, 3), 1024);

    click("cmdGet");
    EXPECT_EQ(window->received(), "01200005005A24000\r\n");
    click("cmdDecode");
    // The grid shows level k on the row labelled k.
    EXPECT_EQ(grid()->textMatrix(1, 1), "0005");
    EXPECT_EQ(grid()->textMatrix(2, 1), "0005");
    EXPECT_EQ(grid()->textMatrix(3, 1), "1024");
    EXPECT_EQ(grid()->textMatrix(4, 1), "0000");

    // Another protocol box: the router speaks it from then on. Pro-Bell acknowledges a take.
    chooseProtocol(ProtocolId::ProBell);
    click("cmdClear");
    click("cmdTake");
    ASSERT_TRUE(WaitForBytes(*window, 2));
    click("cmdGet");
    EXPECT_EQ(window->received(), Bytes({0x10, 0x06}));
}

TEST_F(SimulatedRouterTest, OpenSimulatedRouterSelectsAndOpensTheEntry) {
    window->openSimulatedRouter();
    EXPECT_EQ(list("cmbPort")->currentText(), "Simulated router");
    EXPECT_EQ(label("lblPort")->text(), "Open");
    EXPECT_TRUE(button("cmdTake")->isEnabled());
}

}  // namespace
}  // namespace kvl::test
