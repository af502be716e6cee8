/*
 * Turns a settings text such as "9600,N,8,1" into the port settings it stands for, or into a
 * reason for refusing it. Four constant tables hold the choices, and the span functions hand out
 * those same rows to the parser and to callers elsewhere, so what is accepted and what a refusal
 * lists cannot drift apart. The parser splits the text at its commas, looks each piece up in its
 * own table from left to right, and stops at the first that fails.
 */
#include "LineSettings.h"

#include <QStringList>

#include "TextBytes.h"

namespace kvl {

namespace {

// The parser compares the rate with the number in the third column, while a refusal lists the
// second, so the two must agree in every row.
constexpr LineChoice<qint32> kBaudRates[] = {
    {"300", "300", 300},       {"600", "600", 600},          {"1200", "1200", 1200},
    {"2400", "2400", 2400},    {"4800", "4800", 4800},       {"9600", "9600", 9600},
    {"14400", "14400", 14400}, {"19200", "19200", 19200},    {"38400", "38400", 38400},
    {"57600", "57600", 57600}, {"115200", "115200", 115200},
};
constexpr LineChoice<QSerialPort::Parity> kParities[] = {
    {"None", "N", QSerialPort::NoParity},
    {"Odd", "O", QSerialPort::OddParity},
    {"Even", "E", QSerialPort::EvenParity},
};
constexpr LineChoice<QSerialPort::DataBits> kByteSizes[] = {
    {"6", "6", QSerialPort::Data6},
    {"7", "7", QSerialPort::Data7},
    {"8", "8", QSerialPort::Data8},
};
// The 1.5 row is present on every platform. Where it cannot be set, the parser still finds it here
// and then refuses it with a reason of its own.
constexpr LineChoice<QSerialPort::StopBits> kStopBits[] = {
    {"1", "1", QSerialPort::OneStop},
    {"1.5", "1.5", QSerialPort::OneAndHalfStop},
    {"2", "2", QSerialPort::TwoStop},
};

// "6, 7 or 8": the pieces of a table, as a refusal lists them.
template <typename Setting>
QString OneOf(std::span<const LineChoice<Setting>> choices) {
    QString listed;
    // The separator goes before each piece but the first: for the three byte sizes, i = 1 adds ",
    // " and i = 2, the last, adds " or ", which gives "6, 7 or 8".
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0)
            listed += i + 1 == choices.size() ? QStringLiteral(" or ") : QStringLiteral(", ");
        listed += QLatin1String(choices[i].piece);
    }
    return listed;
}

// The match is exact and case-sensitive, so neither "n" nor " N" finds a parity. The result points
// into the constant tables and stays valid after the call; null means that no row matched.
template <typename Setting>
const LineChoice<Setting>* FindPiece(std::span<const LineChoice<Setting>> choices,
                                     const QString& piece) {
    for (const LineChoice<Setting>& choice : choices) {
        if (piece == QLatin1String(choice.piece)) return &choice;
    }
    return nullptr;
}

}  // namespace

std::span<const LineChoice<qint32>> BaudRateChoices() {
    return kBaudRates;
}
std::span<const LineChoice<QSerialPort::Parity>> ParityChoices() {
    return kParities;
}
std::span<const LineChoice<QSerialPort::DataBits>> ByteSizeChoices() {
    return kByteSizes;
}
std::span<const LineChoice<QSerialPort::StopBits>> StopBitChoices() {
    return kStopBits;
}

std::optional<LineSettings> ParseLineSettings(const QString& text, QString* why) {
    // The reason is written only on failure, and a caller with no use for it may pass null.
    auto fail = [&](const QString& reason) -> std::optional<LineSettings> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // Empty pieces are kept, so "9600,N,8," still counts as four and is refused further down for
    // its empty stop bits.
    const QStringList pieces = text.split(QLatin1Char(','));
    if (pieces.size() != 4) {
        return fail(QStringLiteral("the line settings %1 need four pieces: baud, parity, data "
                                   "bits and stop bits, such as \"9600,N,8,1\"")
                        .arg(Quoted(text)));
    }
    LineSettings settings;
    // Kept as written, not rebuilt from the parsed values: "+9600,N,8,1" sets the rate 9600 but
    // keeps its plus sign here.
    settings.text = text;

    // The rate is read as a number, so "+9600" and " 9600" are 9600 too.
    bool numeric = false;
    const int rate = pieces[0].toInt(&numeric);
    const LineChoice<qint32>* baud = nullptr;
    for (const LineChoice<qint32>& choice : BaudRateChoices()) {
        if (numeric && choice.setting == rate) baud = &choice;
    }
    if (!baud) {
        return fail(QStringLiteral("the baud rate %1 is not one of %2")
                        .arg(Quoted(pieces[0]), OneOf(BaudRateChoices())));
    }
    settings.baudRate = baud->setting;
    const auto* parity = FindPiece(ParityChoices(), pieces[1]);
    if (!parity) {
        return fail(QStringLiteral("the parity %1 is not %2")
                        .arg(Quoted(pieces[1]), OneOf(ParityChoices())));
    }
    settings.parity = parity->setting;
    const auto* size = FindPiece(ByteSizeChoices(), pieces[2]);
    if (!size) {
        return fail(QStringLiteral("the byte size %1 is not %2")
                        .arg(Quoted(pieces[2]), OneOf(ByteSizeChoices())));
    }
    settings.dataBits = size->setting;
    const auto* stop = FindPiece(StopBitChoices(), pieces[3]);
    if (!stop) {
        return fail(QStringLiteral("the stop bits %1 are not %2")
                        .arg(Quoted(pieces[3]), OneOf(StopBitChoices())));
    }
#ifndef Q_OS_WIN
    // termios offers one or two stop bits only; Qt would quietly send one.
    if (stop->setting == QSerialPort::OneAndHalfStop) {
        return fail(
            QStringLiteral("1.5 stop bits cannot be set on this platform, whose serial "
                           "ports offer 1 or 2 stop bits"));
    }
#endif
    settings.stopBits = stop->setting;
    return settings;
}

}  // namespace kvl
