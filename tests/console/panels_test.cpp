// The Transmit and Receive panels: selectable text, and the mark when a frame does not fit.
#include <QClipboard>
#include <QImage>
#include <QTest>

#include <vector>

#include "HexDump.h"
#include "SerialComm.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

using PanelsTest = LineTest;

TEST_F(PanelsTest, LongProBellTakeIsMarkedAndWholeInTheToolTip) {
    openPort();
    chooseProtocol(ProtocolId::ProBell);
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

// The heights of the runs of inked pixel rows in a label as drawn, top to bottom: one run per
// row of text.
std::vector<int> InkedRowRuns(QLabel* label) {
    const QImage image = label->grab().toImage();
    const QRgb background = label->palette().color(QPalette::Window).rgb();
    std::vector<int> runs;
    int run = 0;
    for (int y = 0; y < image.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < image.width() && !inked; ++x) inked = image.pixel(x, y) != background;
        if (inked) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0) runs.push_back(run);
    return runs;
}

// The dumps hold digits only, so every row of one draws as tall as the first. The Receive dump
// reaches under the Clear and Get buttons: a row that does not fit must not peek out there cut.
TEST_F(PanelsTest, DumpsDrawWholeRowsOnly) {
    openPort();
    chooseProtocol(ProtocolId::ProBell);
    setLevels("11111111");
    click("cmdTake");
    ASSERT_EQ(router->read(88, 3000).size(), 88u);
    routerSends(ByteString(200, '8'));
    click("cmdGet");
    for (const char* name : {"lblTXHex", "lblRXHex"}) {
        const std::vector<int> runs = InkedRowRuns(label(name));
        ASSERT_GE(runs.size(), 2u) << name << " shows at least two rows of the long frame";
        for (int run : runs) EXPECT_EQ(run, runs.front()) << name << ": a row is drawn cut";
    }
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
