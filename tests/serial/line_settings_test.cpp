// The settings text as Apply hands it to the serial port, and the port table.
#include <gtest/gtest.h>

#include "LineSettings.h"
#include "PortTable.h"
#include "SerialComm.h"

namespace kvl {
namespace {

TEST(LineSettings, EveryPieceMapsToItsPortSetting) {
    struct Case {
        const char* text;
        qint32 baud;
        QSerialPort::Parity parity;
        QSerialPort::DataBits dataBits;
        QSerialPort::StopBits stopBits;
    };
    const Case cases[] = {
        {"9600,N,8,1", 9600, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop},
        {"300,O,7,2", 300, QSerialPort::OddParity, QSerialPort::Data7, QSerialPort::TwoStop},
        {"38400,E,6,1", 38400, QSerialPort::EvenParity, QSerialPort::Data6, QSerialPort::OneStop},
        {"57600,N,8,1", 57600, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::OneStop},
        {"115200,O,8,2", 115200, QSerialPort::OddParity, QSerialPort::Data8, QSerialPort::TwoStop},
        {"14400,N,8,2", 14400, QSerialPort::NoParity, QSerialPort::Data8, QSerialPort::TwoStop},
    };
    for (const Case& c : cases) {
        QString why;
        const auto settings = ParseLineSettings(QString::fromLatin1(c.text), &why);
        // Stops the test on a refusal, because the lines below look into the settings, which a
        // refused text does not have.
        ASSERT_TRUE(settings) << c.text << ": " << why.toStdString();
        EXPECT_EQ(settings->baudRate, c.baud) << c.text;
        EXPECT_EQ(settings->parity, c.parity) << c.text;
        EXPECT_EQ(settings->dataBits, c.dataBits) << c.text;
        EXPECT_EQ(settings->stopBits, c.stopBits) << c.text;
    }
}

// Each text has one thing wrong, so the reason can point to one piece only. Letters count by case:
// "N" is a parity and "n" is not. An empty text is refused for its number of pieces, not for its
// baud rate.
TEST(LineSettings, MalformedTextsAreRefusedWithTheReason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"9600,N,8", "four pieces"}, {"9601,N,8,1", "baud rate"}, {"9600,M,8,1", "parity"},
        {"9600,n,8,1", "parity"},    {"9600,N,5,1", "byte size"}, {"9600,N,8,3", "stop bits"},
        {"", "four pieces"},         {"fast,N,8,1", "baud rate"},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_FALSE(ParseLineSettings(QString::fromLatin1(c.text), &why)) << c.text;
        EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << c.text << ": " << why.toStdString();
    }
}

// Each table's pieces say in full what a refusal lists, in the window's order.
TEST(LineSettings, RefusalsListEveryChoiceOfTheTable) {
    // The reasons are compared word for word, so a choice added to a table must be added here too.
    // 1.5 stop bits are listed even on a platform that then refuses to set them.
    const std::pair<const char*, const char*> cases[] = {
        {"9601,N,8,1",
         "the baud rate \"9601\" is not one of 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, "
         "38400, 57600 or 115200"},
        {"9600,X,8,1", "the parity \"X\" is not N, O or E"},
        {"9600,N,5,1", "the byte size \"5\" is not 6, 7 or 8"},
        {"9600,N,8,3", "the stop bits \"3\" are not 1, 1.5 or 2"},
    };
    for (const auto& [text, reason] : cases) {
        QString why;
        EXPECT_FALSE(ParseLineSettings(QString::fromLatin1(text), &why)) << text;
        EXPECT_EQ(why.toStdString(), reason);
    }
}

// Every combination the window's lists offer, joined from the pieces, opens with the settings
// the captions name; 1.5 stop bits only where the platform can set them.
TEST(LineSettings, EveryCombinationOfTheListsParses) {
    // Counts the texts that parsed. With an empty table the loops would check nothing and still
    // pass, which the check after them rules out.
    int parsed = 0;
    for (const auto& baud : BaudRateChoices()) {
        for (const auto& parity : ParityChoices()) {
            for (const auto& size : ByteSizeChoices()) {
                for (const auto& stop : StopBitChoices()) {
                    const QString text =
                        QStringLiteral("%1,%2,%3,%4")
                            .arg(QLatin1String(baud.piece), QLatin1String(parity.piece),
                                 QLatin1String(size.piece), QLatin1String(stop.piece));
                    QString why;
                    const auto settings = ParseLineSettings(text, &why);
#ifndef Q_OS_WIN
                    // Outside Windows the text is well formed but must still be refused, with a
                    // reason of its own and not the one for an unknown piece.
                    if (stop.setting == QSerialPort::OneAndHalfStop) {
                        EXPECT_FALSE(settings) << text.toStdString();
                        EXPECT_TRUE(why.startsWith("1.5 stop bits cannot be set"));
                        continue;
                    }
#endif
                    ASSERT_TRUE(settings) << text.toStdString() << ": " << why.toStdString();
                    EXPECT_EQ(settings->text, text);
                    // The caption of a rate must be its plain decimal number, with no grouping or
                    // unit, since it is compared with the parsed rate written out.
                    EXPECT_EQ(QString::number(settings->baudRate), QLatin1String(baud.caption));
                    EXPECT_EQ(settings->parity, parity.setting);
                    EXPECT_EQ(settings->dataBits, size.setting);
                    EXPECT_EQ(settings->stopBits, stop.setting);
                    ++parsed;
                }
            }
        }
    }
    EXPECT_GT(parsed, 0);
    const QStringList parities = {"None", "Odd", "Even"};
    // Runs over the table but indexes the list above, so a parity added to the table needs its
    // caption there, in the same place.
    for (std::size_t i = 0; i < ParityChoices().size(); ++i) {
        EXPECT_EQ(QLatin1String(ParityChoices()[i].caption), parities[static_cast<int>(i)]);
    }
}

// The rate is read as a number, as it always was: a sign or blanks around it are no error.
TEST(LineSettings, TheRateReadsAsANumber) {
    // A leading zero does not make the number octal: "09600" is 9600.
    for (const char* text : {"+9600,N,8,1", " 9600,N,8,1", "09600,N,8,1"}) {
        QString why;
        const auto settings = ParseLineSettings(QString::fromLatin1(text), &why);
        ASSERT_TRUE(settings) << text << ": " << why.toStdString();
        EXPECT_EQ(settings->baudRate, 9600) << text;
        // The text is kept as it was given, sign and blank included, and not rewritten from the
        // parsed values.
        EXPECT_EQ(settings->text, QString::fromLatin1(text));
    }
}

TEST(PortTable, NumbersMapToTheirDevices) {
#ifdef Q_OS_WIN
    EXPECT_EQ(PortDevice(1), "COM1");
    EXPECT_EQ(PortDevice(72), "COM72");
#else
    // The cases are the two ends of each range: 1 to 32 are ttyS, 33 to 64 ttyUSB and 65 to 72
    // ttyACM, each counting its devices from 0. Port 64 is 64 - 33, so ttyUSB31.
    const std::pair<int, const char*> cases[] = {
        {1, "/dev/ttyS0"},     {32, "/dev/ttyS31"},  {33, "/dev/ttyUSB0"},
        {64, "/dev/ttyUSB31"}, {65, "/dev/ttyACM0"}, {72, "/dev/ttyACM7"},
    };
    for (const auto& [port, device] : cases) EXPECT_EQ(PortDevice(port), device) << port;
    // Just below and just above the table there is no device, and the answer is an empty text, not
    // an exception.
    EXPECT_TRUE(PortDevice(0).isEmpty());
    EXPECT_TRUE(PortDevice(73).isEmpty());
#endif
}

TEST(SerialComm, RefusesPortsOutsideTheTableAndWritesWhileClosed) {
    SerialComm comm;
    try {
        comm.setPortNumber(73);
        // Reached only when nothing was thrown. FAIL ends the test here, so a port that was
        // wrongly accepted is not used further.
        FAIL() << "port 73 was accepted";
    } catch (const SerialError& e) {
        EXPECT_EQ(e.kind(), SerialFault::NoSuchDevice);
        EXPECT_TRUE(e.description().contains("Port 73 does not exist")) << e.what();
    }
    // The refused number must not spoil the object: a valid one is accepted afterwards. Choosing a
    // port does not open it, which the write below depends on.
    comm.setPortNumber(1);
    EXPECT_FALSE(comm.isOpen());
    try {
        comm.sendText("X");
        FAIL() << "a write to a closed port was accepted";
    } catch (const SerialError& e) {
        EXPECT_EQ(e.kind(), SerialFault::NotOpen);
        EXPECT_TRUE(e.description().contains("is not open")) << e.what();
    }
    // Reading differs from writing here: on a closed port it gives an empty text and does not
    // throw.
    EXPECT_TRUE(comm.receivedText().empty());
}

}  // namespace
}  // namespace kvl
