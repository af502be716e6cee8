// Each kind of dispatch cell driven from the window onto a real line, and the Pesa
// query-get-decode round.
#include <QTest>

#include <vector>

#include "HexDump.h"
#include "SerialComm.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

class CommandsTest : public LineTest {
  protected:
    void SetUp() override {
        LineTest::SetUp();
        openPort();
        setLevels("11100000");
        list("cmbSRC")->setCurrentIndex(4);   // source 0005
        list("cmbDES")->setCurrentIndex(11);  // destination 0012
    }
    // Presses a command button and returns the hex dump of what reached the router.
    std::string press(const char* buttonName, std::size_t expectedBytes) {
        click(buttonName);
        return HexDump(router->read(expectedBytes, 2000));
    }
    void typeLabels(const char* source, const char* destination) {
        QTest::keyClicks(edit("txtSRC"), source);
        QTest::keyClicks(edit("txtDES"), destination);
    }
};

TEST_F(CommandsTest, GvgSendsAllFourCommandsByNameAndByNumber) {
    typeLabels("CAM1", "MON2");
    chooseProtocol(ProtocolId::GvgByName);
    EXPECT_EQ(press("cmdTake", 18),
              "1  4E  30  54  44  9  4D  4F  4E  32  9  43  41  4D  31  42  41  4  ");
    EXPECT_EQ(label("lblTXHex")->text().toStdString(),
              HexDump(Bytes({0x01, 0x4E, 0x30, 0x54, 0x44, 0x09, 0x4D, 0x4F, 0x4E, 0x32, 0x09, 0x43,
                             0x41, 0x4D, 0x31, 0x42, 0x41, 0x04})));
    EXPECT_EQ(label("lblTX")->text(), QString::fromUtf8("\u263AN0TD\u25CBMON2\u25CBCAM1BA\u2666"));
    const std::string lock = press("cmdLock", 22);
    EXPECT_EQ(
        lock,
        "1  4E  30  50  52  9  4D  4F  4E  32  9  30  30  30  30  30  30  46  46  30  36  4  ");
    const std::string unlock = press("cmdUnlock", 22);
    EXPECT_EQ(
        unlock,
        "1  4E  30  55  50  9  4D  4F  4E  32  9  30  30  30  30  30  30  46  46  30  33  4  ");
    const std::string query = press("cmdQuery", 22);
    EXPECT_EQ(
        query,
        "1  4E  30  51  49  9  30  30  30  42  9  30  30  30  30  30  30  30  31  38  33  4  ");

    chooseProtocol(ProtocolId::GvgByNumber);
    EXPECT_EQ(press("cmdTake", 18),
              "1  4E  30  54  49  9  30  30  30  42  9  30  30  30  34  33  44  4  ");
    EXPECT_EQ(press("cmdLock", 22), lock);
    EXPECT_EQ(press("cmdUnlock", 22), unlock);
    EXPECT_EQ(press("cmdQuery", 22), query);
}

TEST_F(CommandsTest, ProBellTakeJoinsOneFramePerLevelInOneWrite) {
    chooseProtocol(ProtocolId::ProBell);
    setLevels("10100000");
    check("chkMatrix1")->setChecked(true);  // boxes 0 and 1 checked: the higher one wins
    const std::string expected =
        "10  2  2  10  10  0  B  4  5  DA  10  3  10  2  2  12  0  B  4  5  D8  10  3  ";
    EXPECT_EQ(press("cmdTake", 23), expected);
    // The panel shows what one send carried: two sends would leave only the last frame.
    EXPECT_EQ(label("lblTXHex")->text().toStdString(), expected);

    setLevels("00000000");  // no level: nothing is sent and the panel keeps the last frame
    click("cmdTake");
    EXPECT_EQ(router->readFor(150), "");
    EXPECT_EQ(label("lblTXHex")->text().toStdString(), expected);
}

TEST_F(CommandsTest, CellsWithoutAFrameSendNothingAndSayWhich) {
    click("cmdTake");  // Leitch
    const ByteString leitch = router->read(12);
    const QString shown = label("lblTXHex")->text();
    ASSERT_FALSE(shown.isEmpty());

    struct Case {
        ProtocolId protocol;
        const char* button;
        const char* levels;
        const char* notice;
    };
    const Case cases[] = {
        // Empty cells: the codec has the command and gives no frame.
        {ProtocolId::Leitch, "cmdLock", "11100000", "Lock not sent. Leitch has no Lock frame."},
        {ProtocolId::Leitch, "cmdQuery", "11100000", "Query not sent. Leitch has no Query frame."},
        {ProtocolId::Pesa4, "cmdLock", "11100000",
         "Lock not sent. Pesa (4 Level) has no Lock frame."},
        // None cells: no encoder at all.
        {ProtocolId::Bts, "cmdLock", "11100000", "Lock not sent. BTS has no Lock frame."},
        {ProtocolId::Tekron, "cmdQuery", "11100000", "Query not sent. Tekron has no Query frame."},
        {ProtocolId::ProBelMatrix, "cmdUnlock", "11100000",
         "Unlock not sent. ProBel Matrix has no Unlock frame."},
        {ProtocolId::Utah, "cmdLock", "11100000", "Lock not sent. Utah has no Lock frame."},
        // An encoder that gives nothing for this record.
        {ProtocolId::ProBell, "cmdTake", "00000000",
         "Take not sent. Pro-Bell Take gives no frame with no level selected."},
    };
    for (const Case& c : cases) {
        chooseProtocol(c.protocol);
        setLevels(c.levels);
        window->showNotice("an older notice");
        click(c.button);
        EXPECT_EQ(router->readFor(100), "")
            << "protocol " << BoxNumber(c.protocol) << " " << c.button;
        EXPECT_EQ(label("lblTXHex")->text(), shown);
        EXPECT_EQ(statusLine(), c.notice)
            << "protocol " << BoxNumber(c.protocol) << " " << c.button;
    }
}

TEST_F(CommandsTest, ANumberTheFrameCannotCarryIsRefusedWithANotice) {
    chooseProtocol(ProtocolId::Bts);
    list("cmbSRC")->setCurrentIndex(1023);
    click("cmdTake");
    EXPECT_EQ(router->readFor(150), "");
    EXPECT_EQ(statusLine(),
              "Take not sent. Source 1024 does not fit a BTS frame (sources 1 to 1000).");
    EXPECT_TRUE(label("lblTX")->text().isEmpty());

    list("cmbSRC")->setCurrentIndex(999);  // source 1000 fits: the notice goes
    EXPECT_EQ(press("cmdTake", 9), "5A  53  30  31  31  39  39  39  D  ");
    EXPECT_TRUE(statusLine().isEmpty());

    chooseProtocol(ProtocolId::Tekron);  // sixteen destinations
    list("cmbSRC")->setCurrentIndex(4);
    list("cmbDES")->setCurrentIndex(16);
    click("cmdTake");
    EXPECT_EQ(statusLine(),
              "Take not sent. Destination 17 does not fit a Tekron frame (destinations 1 to 16).");
}

TEST_F(CommandsTest, PesaQueryGetDecodeFillsTheGrid) {
    chooseProtocol(ProtocolId::Pesa4);
    EXPECT_EQ(press("cmdQuery", 8), "59  30  31  32  3E  3C  D  A  ");

    routerSends("01200005005A24000");
    click("cmdGet");
    click("cmdDecode");
    const char* sources[] = {"0005", "0005", "1024", "0000", "0000", "0000", "0000", "0000"};
    for (int row = 1; row <= 8; ++row) {
        EXPECT_EQ(grid()->textMatrix(row, 0), QString::number(row)) << "row " << row;
        EXPECT_EQ(grid()->textMatrix(row, 1), sources[row - 1]) << "row " << row;
        EXPECT_EQ(grid()->textMatrix(row, 2), QString(row == 8 ? 5 : 8, ' ')) << "row " << row;
        EXPECT_EQ(grid()->textMatrix(row, 3), "") << "row " << row;
    }
    EXPECT_EQ(grid()->textMatrix(0, 1), "Source Label");

    // Another protocol has no decoder: the grid keeps the Pesa values.
    chooseProtocol(ProtocolId::Leitch);
    click("cmdDecode");
    EXPECT_EQ(grid()->textMatrix(3, 1), "1024");

    // Clear keeps the last answer, so Decode works on it again, here in the six-level layout.
    click("cmdClear");
    chooseProtocol(ProtocolId::Pesa6);
    click("cmdDecode");
    EXPECT_EQ(grid()->textMatrix(1, 1), "0050");
    EXPECT_EQ(grid()->textMatrix(2, 1), "0005");
    EXPECT_EQ(grid()->textMatrix(3, 1), "0240");
    EXPECT_EQ(grid()->textMatrix(4, 1), "0000");
}

// The row labelled k shows the source the router reports on level k: a router that took
// levels 1 to 3 must not read as "level 1 failed and level 4 switched".
TEST_F(CommandsTest, DecodeShowsEachLevelInTheRowOfItsNumber) {
    struct Case {
        const char* name;
        ProtocolId protocol;
        std::string answer;
        std::vector<QString> rows;  // column 1 of rows 1 to 8
    };
    const Case cases[] = {
        {"four levels",
         ProtocolId::Pesa4,
         "01200011022033044\r\n",
         {"0011", "0022", "0033", "0044", "0000", "0000", "0000", "0000"}},
        {"six levels",
         ProtocolId::Pesa6,
         "012000011022033044055A06\r\n",
         {"0011", "0022", "0033", "0044", "0055", "1006", "0000", "0000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooseProtocol(c.protocol);
        routerSends(c.answer);
        click("cmdGet");
        click("cmdDecode");
        ASSERT_EQ(statusLine(), "Decoded the answer for destination 0012.");
        for (int row = 1; row <= 8; ++row) {
            EXPECT_EQ(grid()->textMatrix(row, 0), QString::number(row));
            EXPECT_EQ(grid()->textMatrix(row, 1), c.rows[row - 1]) << "row " << row;
        }
    }
}

TEST_F(CommandsTest, PesaDecodeBeforeAnyGetShowsZeros) {
    chooseProtocol(ProtocolId::Pesa6);
    click("cmdDecode");
    for (int row = 1; row <= 8; ++row) EXPECT_EQ(grid()->textMatrix(row, 1), "0000") << row;
}

// After Decode the status line names the destination the answer was for, and warns when it is
// not the selected one or when the answer is too short for the layout; the grid shows what
// the decoder read all the same.
TEST_F(CommandsTest, DecodeSaysWhatItRead) {
    const std::string fourLevel = "01200005005A24000";  // destination 12
    struct Case {
        const char* name;
        ProtocolId protocol;
        int destinationIndex;
        std::string answer;
        const char* row3;  // level 3 of the answer
        const char* notice;
    };
    const Case cases[] = {
        {"the selected destination", ProtocolId::Pesa4, 11, fourLevel, "1024",
         "Decoded the answer for destination 0012."},
        {"another destination", ProtocolId::Pesa4, 4, fourLevel, "1024",
         "Decoded an answer for destination 0012, not for the selected 0005."},
        {"one byte short", ProtocolId::Pesa4, 11, fourLevel.substr(0, 16), "1024",
         "Decoded the answer for destination 0012. The answer is 16 bytes; Pesa (4 Level) needs "
         "17: levels it does not reach show 0000."},
        {"four levels read as six", ProtocolId::Pesa6, 11, fourLevel, "0240",
         "Decoded the answer for destination 0012. The answer is 17 bytes; Pesa (6 Level) needs "
         "24: levels it does not reach show 0000."},
        {"nothing came", ProtocolId::Pesa4, 11, "", "0000",
         "Decoded an answer for destination 0000, not for the selected 0012. The answer is "
         "empty; Pesa (4 Level) needs 17: levels it does not reach show 0000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooseProtocol(c.protocol);
        list("cmbDES")->setCurrentIndex(c.destinationIndex);
        if (!c.answer.empty()) routerSends(c.answer);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->comm().pendingInputCount() == qsizetype(c.answer.size()); },
            5000));
        click("cmdGet");
        click("cmdDecode");
        EXPECT_EQ(statusLine(), c.notice);
        EXPECT_EQ(grid()->textMatrix(3, 1), c.row3);
    }

    chooseProtocol(ProtocolId::Leitch);
    click("cmdDecode");
    EXPECT_EQ(statusLine(),
              "Nothing decoded. Leitch has no response decoder: only the two Pesa protocols "
              "decode an answer.");
    EXPECT_EQ(grid()->textMatrix(3, 1), "0000") << "the grid keeps what it showed";
}

}  // namespace
}  // namespace kvl::test
