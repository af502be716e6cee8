#pragma once

#include <QSerialPort>
#include <QString>

#include <optional>
#include <span>

// The line settings a serial port opens with, the one table of the choices for each, and the
// settings text that joins them ("9600,N,8,1").
namespace kvl {

// One choice of a setting: the caption the window's list shows, the piece the settings text
// writes, and the port setting it stands for.
template <typename Setting>
struct LineChoice {
    const char* caption;  // "9600", "None"
    const char* piece;    // "9600", "N"
    Setting setting;
};

// In the order the window lists them.
std::span<const LineChoice<qint32>> BaudRateChoices();                 // 300 to 115200
std::span<const LineChoice<QSerialPort::Parity>> ParityChoices();      // None, Odd, Even
std::span<const LineChoice<QSerialPort::DataBits>> ByteSizeChoices();  // 6, 7, 8
std::span<const LineChoice<QSerialPort::StopBits>> StopBitChoices();   // 1, 1.5, 2

// Line settings as the settings text gives them.
struct LineSettings {
    qint32 baudRate = 9600;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QString text = QStringLiteral("9600,N,8,1");
};

// Parses a settings text: four pieces joined by commas, each one of its table's pieces. 1.5
// stop bits are refused where the platform's serial ports cannot set them. On failure
// returns nothing and sets *why to the reason.
std::optional<LineSettings> ParseLineSettings(const QString& text, QString* why);

}  // namespace kvl
