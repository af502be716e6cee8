// The line settings parser on any text, read as Latin-1 and as UTF-8: a text it accepts is
// exactly the four pieces of what it set, and a text it refuses comes with a reason.
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

#include "Check.h"
#include "SerialComm.h"

namespace {

QString PieceOf(QSerialPort::Parity parity) {
    switch (parity) {
        case QSerialPort::NoParity:
            return QStringLiteral("N");
        case QSerialPort::OddParity:
            return QStringLiteral("O");
        case QSerialPort::EvenParity:
            return QStringLiteral("E");
        default:
            return QStringLiteral("?");
    }
}

QString PieceOf(QSerialPort::StopBits stopBits) {
    switch (stopBits) {
        case QSerialPort::OneStop:
            return QStringLiteral("1");
        case QSerialPort::OneAndHalfStop:
            return QStringLiteral("1.5");
        case QSerialPort::TwoStop:
            return QStringLiteral("2");
        default:
            return QStringLiteral("?");
    }
}

void Check(const QString& text) {
    QString why;
    const std::optional<kvl::LineSettings> settings = kvl::ParseLineSettings(text, &why);
    if (!settings) {
        KVL_CHECK(!why.isEmpty(), "a refused text comes with a reason");
        return;
    }
    KVL_CHECK(settings->text == text, "the settings keep their text");
    // The baud piece may be written as the number reads ("09600"); the others only one way.
    const QStringList pieces = text.split(QLatin1Char(','));
    KVL_CHECK(pieces.size() == 4, "accepted settings have four pieces");
    KVL_CHECK(pieces[0].toInt() == settings->baudRate, "the baud rate is the first piece");
    KVL_CHECK(settings->baudRate > 0, "the baud rate is a rate");
    KVL_CHECK(pieces[1] == PieceOf(settings->parity), "the parity is the second piece");
    KVL_CHECK(pieces[2] == QString::number(static_cast<int>(settings->dataBits)) &&
                  settings->dataBits >= QSerialPort::Data6,
              "the data bits are the third piece, 6 to 8");
    KVL_CHECK(pieces[3] == PieceOf(settings->stopBits), "the stop bits are the fourth piece");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* text = reinterpret_cast<const char*>(data);
    const auto length = static_cast<qsizetype>(size);
    Check(QString::fromLatin1(text, length));
    Check(QString::fromUtf8(text, length));
    return 0;
}
