// The settings text as Apply hands it to the serial port, and the port table.
#include <gtest/gtest.h>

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
        ASSERT_TRUE(settings) << c.text << ": " << why.toStdString();
        EXPECT_EQ(settings->baudRate, c.baud) << c.text;
        EXPECT_EQ(settings->parity, c.parity) << c.text;
        EXPECT_EQ(settings->dataBits, c.dataBits) << c.text;
        EXPECT_EQ(settings->stopBits, c.stopBits) << c.text;
    }
}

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

TEST(PortTable, NumbersMapToTheirDevices) {
#ifdef Q_OS_WIN
    EXPECT_EQ(PortDevice(1), "COM1");
    EXPECT_EQ(PortDevice(72), "COM72");
#else
    const std::pair<int, const char*> cases[] = {
        {1, "/dev/ttyS0"},     {32, "/dev/ttyS31"},  {33, "/dev/ttyUSB0"},
        {64, "/dev/ttyUSB31"}, {65, "/dev/ttyACM0"}, {72, "/dev/ttyACM7"},
    };
    for (const auto& [port, device] : cases) EXPECT_EQ(PortDevice(port), device) << port;
    EXPECT_TRUE(PortDevice(0).isEmpty());
    EXPECT_TRUE(PortDevice(73).isEmpty());
#endif
}

TEST(SerialComm, RefusesPortsOutsideTheTableAndWritesWhileClosed) {
    SerialComm comm;
    try {
        comm.setPortNumber(73);
        FAIL() << "port 73 was accepted";
    } catch (const SerialError& e) {
        EXPECT_EQ(e.kind(), SerialFault::NoSuchDevice);
        EXPECT_TRUE(e.description().contains("Port 73 does not exist")) << e.what();
    }
    comm.setPortNumber(1);
    EXPECT_FALSE(comm.isOpen());
    try {
        comm.sendText("X");
        FAIL() << "a write to a closed port was accepted";
    } catch (const SerialError& e) {
        EXPECT_EQ(e.kind(), SerialFault::NotOpen);
        EXPECT_TRUE(e.description().contains("is not open")) << e.what();
    }
    EXPECT_TRUE(comm.receivedText().empty());
}

}  // namespace
}  // namespace kvl
