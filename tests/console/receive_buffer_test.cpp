// The receive buffer that Get takes stays bounded, and the panels show its newest bytes.
#include <QElapsedTimer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "FramePanel.h"
#include "Glyphs.h"
#include "HexDump.h"
#include "LineLog.h"
#include "SerialComm.h"
#include "TextForms.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

class ReceiveBufferTest : public LineTest {
  protected:
    // The router sends the bytes; returns once the line log has every one of them. The
    // window reads on this same thread, so the router writes no faster than it reads.
    void routerFloods(const ByteString& bytes) {
        // Sums the whole log, which still holds entries from earlier floods; callers subtract the
        // total taken before writing.
        auto logged = [&] {
            std::size_t total = 0;
            for (const LineEntry& entry : window->lineLog().entries()) total += entry.bytes.size();
            return total;
        };
        const std::size_t before = logged();
        constexpr std::size_t kPiece = 512;
        // substr shortens the last piece: 1000 bytes go out as 512 and then 488.
        for (std::size_t done = 0; done < bytes.size(); done += kPiece) {
            // The spy exists before the write, so the signal cannot slip by. One signal may cover
            // only part of a piece, which is why the total is checked again after the loop.
            QSignalSpy arrived(&window->comm(), &SerialComm::bytesArrived);
            router->write(bytes.substr(done, kPiece));
            // A failed ASSERT leaves only this helper; the calling test carries on.
            ASSERT_TRUE(arrived.wait(3000)) << "the bytes never reached the port";
        }
        QElapsedTimer clock;
        clock.start();
        // The subtraction is unsigned and relies on the log keeping its older entries during the
        // flood. The 10 second limit turns lost bytes into a failure instead of a hang.
        while (logged() - before < bytes.size() && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        ASSERT_EQ(logged() - before, bytes.size());
    }
    // The pattern repeats every 251 bytes, out of step with the 512-byte pieces: a lost piece
    // shifts the values by 10 (512 % 251), so it shows in a comparison.
    static ByteString Counting(std::size_t count) {
        ByteString bytes;
        for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(i % 251));
        return bytes;
    }
};

TEST_F(ReceiveBufferTest, GetKeepsTheNewestBytesAndSaysHowManyWereDropped) {
    openPort();
    window->comm().setReceiveLimit(64);
    const ByteString flood = Counting(1000);
    routerFloods(flood);
    click("cmdGet");
    // The kept part starts at offset 936, whose value is 936 % 251 = 183, or B7 in hex.
    EXPECT_EQ(HexDump(window->received()), HexDump(flood.substr(1000 - 64)));
    EXPECT_EQ(statusLine(),
              "Get shows the newest 64 bytes: 936 older bytes did not fit the receive buffer. "
              "The Line Log (Ctrl+L) has them.");

    routerFloods("S:1\r");  // a short answer after the flood: nothing dropped, nothing said
    // Removes the message of the first Get, so that an empty status line proves the second one
    // said nothing.
    window->statusBar()->clearMessage();
    click("cmdGet");
    EXPECT_EQ(window->received(), "S:1\r");
    EXPECT_EQ(statusLine(), "");
}

TEST_F(ReceiveBufferTest, PanelsShowTheNewestBytesThatFitAfterACutMark) {
    openPort();
    const ByteString flood = Counting(64 * 1024);
    routerFloods(flood);
    click("cmdGet");
    // All 65536 bytes are still held, so the cut checked below is made for display only.
    ASSERT_EQ(window->received().size(), flood.size());
    for (const char* name : {"lblRX", "lblRXHex"}) {
        const QString text = label(name)->text();
        EXPECT_TRUE(text.startsWith(kCutMark)) << name;
        EXPECT_LT(text.size(), 1000) << name << " holds more than it can show";
    }
    // The last eight bytes are 17 to 24 (65528 % 251 = 17), so a panel that kept the oldest bytes
    // would fail.
    EXPECT_TRUE(label("lblRX")->text().endsWith(GlyphText(flood.substr(flood.size() - 8))));
    EXPECT_TRUE(label("lblRXHex")->text().endsWith(HexDumpText(flood.substr(flood.size() - 4))));
    EXPECT_TRUE(label("lblRXMore")->isVisible());
    EXPECT_TRUE(edit("txtRX")->text().startsWith(kCutMark));
    EXPECT_TRUE(edit("txtRX")->text().endsWith(GlyphText(flood.substr(flood.size() - 8))));

    click("cmdClear");
    EXPECT_TRUE(label("lblRX")->text().isEmpty());
    EXPECT_TRUE(label("lblRXHex")->text().isEmpty());
    EXPECT_TRUE(label("lblRXMore")->isHidden());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Clear after a flood blanks the dumps and hides the cut mark, whose foot lies under the
// received-text box; the box keeps its text, and repainting it lays out all of that text
// (32 KiB after a flood), so the box must not be repainted for what lies under it. What the
// operator sees stays as it was: the frame drawn with the mark's foot painted is the same.
TEST_F(ReceiveBufferTest, ClearAfterAFloodRepaintsNotTheReceivedBoxYetLooksTheSame) {
    openPort();
    routerFloods(Counting(64 * 1024));
    click("cmdGet");
    ASSERT_TRUE(label("lblRXMore")->isVisible());
    ASSERT_GT(edit("txtRX")->text().size(), 30000);
    QTest::qWait(150);  // the waiting count and the status line settle

    PaintCounter boxPaints(edit("txtRX"));
    click("cmdClear");
    QTest::qWait(150);
    EXPECT_EQ(boxPaints.paints, 0) << "Clear repainted the received-text box";
    EXPECT_TRUE(label("lblRXHex")->text().isEmpty());
    EXPECT_TRUE(label("lblRXMore")->isHidden());

    QWidget* receive = window->findChild<QWidget*>(QStringLiteral("Frame18"));
    ASSERT_NE(receive, nullptr);
    const QImage shown = receive->grab().toImage();
    label("lblRXMore")->clearMask();
    receive->update();
    EXPECT_EQ(receive->grab().toImage(), shown) << "the masks changed what the frame shows";
    // And with the dumps full again, as after a Get.
    routerFloods(Counting(64 * 1024));
    click("cmdGet");
    ASSERT_TRUE(label("lblRXMore")->isVisible());
    const QImage unmasked = receive->grab().toImage();
    PaintOnlyWhatShows(*label("lblRXMore"), {edit("txtRX")});
    receive->update();
    EXPECT_EQ(receive->grab().toImage(), unmasked) << "the masks changed what the frame shows";
}

}  // namespace
}  // namespace kvl::test
