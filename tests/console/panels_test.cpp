// The Transmit and Receive panels: selectable text, and the mark when a frame does not fit.
#include <QClipboard>
#include <QTest>

#include "HexDump.h"
#include "SerialComm.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

using PanelsTest = LineTest;

TEST_F(PanelsTest, LongProBellTakeIsMarkedAndWholeInTheToolTip) {
    openPort();
    chooseProtocol(4);
    setLevels("11111111");
    click("cmdTake");
    const ByteString frame = router->read(88, 3000);  // eight levels of 11 bytes
    ASSERT_EQ(frame.size(), 88u);

    QLabel* mark = label("lblTXMore");
    EXPECT_TRUE(mark->isVisible()) << "an 88-byte frame does not fit the Transmit panel";
    EXPECT_TRUE(label("lblRXMore")->isHidden());
    const QString tip = mark->toolTip();
    EXPECT_TRUE(tip.contains("88 bytes")) << tip.toStdString();
    // The last row of the dump, 8 bytes, with the frame's final byte at its end.
    const std::string lastRow = HexDump(frame.substr(80));
    EXPECT_TRUE(tip.contains(QString::fromStdString(lastRow).trimmed().toHtmlEscaped()))
        << tip.toStdString();
    EXPECT_EQ(label("lblTXHex")->toolTip(), tip);
    EXPECT_EQ(label("lblTX")->toolTip(), tip);
    EXPECT_EQ(label("lblTXHex")->text().toStdString(), HexDump(frame)) << "the text stays whole";

    // A short frame afterwards fits again: no mark, no stale tip.
    setLevels("10000000");
    click("cmdTake");
    ASSERT_EQ(router->read(11, 3000).size(), 11u);
    EXPECT_TRUE(mark->isHidden());
    EXPECT_TRUE(label("lblTXHex")->toolTip().isEmpty());
}

TEST_F(PanelsTest, LongAnswerIsMarkedUntilClear) {
    openPort();
    ByteString answer;
    for (int i = 0; i < 200; ++i) answer += static_cast<char>('0' + i % 10);
    router->write(answer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->comm().pendingInputCount() == 200; }, 5000));
    click("cmdGet");
    ASSERT_EQ(window->received().size(), answer.size());
    QLabel* mark = label("lblRXMore");
    EXPECT_TRUE(mark->isVisible());
    EXPECT_TRUE(mark->toolTip().contains("200 bytes")) << mark->toolTip().toStdString();
    click("cmdClear");
    EXPECT_TRUE(mark->isHidden());
    EXPECT_TRUE(label("lblRXHex")->toolTip().isEmpty());
}

TEST_F(PanelsTest, PanelTextIsSelectableAndCopies) {
    openPort();
    click("cmdTake");
    ASSERT_EQ(router->read(12, 3000).size(), 12u);
    for (const char* name : {"lblTX", "lblTXHex", "lblRX", "lblRXHex"}) {
        EXPECT_TRUE(label(name)->textInteractionFlags() & Qt::TextSelectableByMouse) << name;
        EXPECT_TRUE(label(name)->textInteractionFlags() & Qt::TextSelectableByKeyboard) << name;
    }
    QLabel* hex = label("lblTXHex");
    hex->setFocus();
    QTest::keyClick(hex, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(hex, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), hex->text());
    EXPECT_TRUE(label("lblTXMore")->isHidden()) << "a 12-byte Leitch Take fits";
}

}  // namespace
}  // namespace kvl::test
