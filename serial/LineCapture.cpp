#include "LineCapture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtEndian>

#include <memory>

#include "Dispatch.h"
#include "Glyphs.h"
#include "HexDump.h"

namespace kvl {

namespace {

// pcapng block types, option codes and the link type of a raw serial line.
constexpr quint32 kSectionHeader = 0x0A0D0D0A;
constexpr quint32 kInterfaceDescription = 0x00000001;
constexpr quint32 kEnhancedPacket = 0x00000006;
constexpr quint32 kByteOrderMagic = 0x1A2B3C4D;
constexpr quint16 kOptEnd = 0;
constexpr quint16 kOptComment = 1;
constexpr quint16 kShbUserApplication = 4;
constexpr quint16 kIfName = 2;
constexpr quint16 kIfDescription = 3;
constexpr quint16 kIfTimestampResolution = 9;
constexpr quint16 kEpbFlags = 2;
constexpr quint16 kLinkTypeUser0 = 147;
constexpr quint32 kInbound = 1;
constexpr quint32 kOutbound = 2;

void Put16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void Put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void Pad(QByteArray& out) {
    while (out.size() % 4 != 0) out.append('\0');
}

void PutOption(QByteArray& out, quint16 code, const QByteArray& value) {
    Put16(out, code);
    Put16(out, static_cast<quint16>(value.size()));
    out.append(value);
    Pad(out);
}

// A block: type, total length, body, total length again.
QByteArray Block(quint32 type, QByteArray body) {
    Pad(body);
    Put16(body, kOptEnd);  // every block here carries options; end them
    Put16(body, 0);
    QByteArray block;
    const auto length = static_cast<quint32>(body.size() + 12);
    Put32(block, type);
    Put32(block, length);
    block.append(body);
    Put32(block, length);
    return block;
}

QByteArray SectionHeader(const QString& notice) {
    QByteArray body;
    Put32(body, kByteOrderMagic);
    Put16(body, 1);  // version 1.0
    Put16(body, 0);
    Put32(body, 0xFFFFFFFF);  // section length not given
    Put32(body, 0xFFFFFFFF);
    PutOption(body, kShbUserApplication, QByteArrayLiteral("kvlrtr"));
    if (!notice.isEmpty()) PutOption(body, kOptComment, notice.toUtf8());
    return Block(kSectionHeader, body);
}

QByteArray InterfaceDescription(const LineDevice& device) {
    QByteArray body;
    Put16(body, kLinkTypeUser0);
    Put16(body, 0);
    Put32(body, 0);  // no snapshot limit
    PutOption(body, kIfName, device.name.toUtf8());
    PutOption(body, kIfDescription, device.settings.toUtf8());
    PutOption(body, kIfTimestampResolution, QByteArray(1, '\x06'));  // microseconds
    return Block(kInterfaceDescription, body);
}

QByteArray EnhancedPacket(int interface, const LineEntry& entry) {
    QByteArray body;
    const auto time = static_cast<quint64>(entry.timeUs);
    const auto length = static_cast<quint32>(entry.bytes.size());
    Put32(body, static_cast<quint32>(interface));
    Put32(body, static_cast<quint32>(time >> 32));
    Put32(body, static_cast<quint32>(time & 0xFFFFFFFF));
    Put32(body, length);
    Put32(body, length);
    body.append(entry.bytes.data(), static_cast<qsizetype>(entry.bytes.size()));
    Pad(body);
    QByteArray flags;
    Put32(flags, entry.direction == LineDirection::Received ? kInbound : kOutbound);
    PutOption(body, kEpbFlags, flags);
    const QString source = EntrySource(entry);
    if (!source.isEmpty()) PutOption(body, kOptComment, source.toUtf8());
    return Block(kEnhancedPacket, body);
}

}  // namespace

CaptureFormat CaptureFormatFor(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("pcapng"), Qt::CaseInsensitive) == 0
               ? CaptureFormat::Pcapng
               : CaptureFormat::Text;
}

QString IsoTime(std::int64_t timeUs, int fractionDigits) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(timeUs / 1000);
    const int offset = time.offsetFromUtc() / 60;
    const QChar sign = offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const QString fraction =
        fractionDigits == 6
            ? QStringLiteral("%1").arg(((timeUs % 1000000) + 1000000) % 1000000, 6, 10,
                                       QLatin1Char('0'))
            : time.toString(QStringLiteral("zzz"));
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")) + fraction +
           QStringLiteral("%1%2:%3")
               .arg(sign)
               .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
               .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
}

QString EntrySource(const LineEntry& entry) {
    if (entry.direction == LineDirection::Received) return {};
    const ProtocolInfo* protocol = FindProtocol(entry.protocol);
    if (!protocol) return entry.command;
    return entry.command + QStringLiteral(" \u00B7 ") +
           QString::fromUtf8(protocol->caption.data(),
                             static_cast<qsizetype>(protocol->caption.size()));
}

QString EntryLine(const LineEntry& entry, const LineDevice& device, const QString& meaning) {
    const bool sent = entry.direction == LineDirection::Sent;
    QString line = QStringLiteral("%1  %2  %3  | %4 | %5")
                       .arg(IsoTime(entry.timeUs, 6),
                            sent ? QStringLiteral("sent    ") : QStringLiteral("received"),
                            device.name, QString::fromStdString(HexBytes(entry.bytes)),
                            QString::fromStdString(Cp437Utf8(entry.bytes)));
    // Bytes sent as typed have no command; a meaning still keeps its column.
    const QString source = EntrySource(entry);
    if (!source.isEmpty() || !meaning.isEmpty()) line += QStringLiteral(" | ") + source;
    if (!meaning.isEmpty()) line += QStringLiteral(" | ") + meaning;
    return line;
}

CaptureFile::CaptureFile(const QString& path)
    : path_(path), format_(CaptureFormatFor(path)), file_(path) {}

CaptureFile::~CaptureFile() {
    close();
}

bool CaptureFile::open(const QString& notice) {
    // Unbuffered: each block or line goes to the file as it is put, so a failed write is
    // known at once and nothing is left in a buffer to be written half later.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error_ = file_.errorString();
        return false;
    }
    if (format_ == CaptureFormat::Pcapng) return put(SectionHeader(notice));
    return notice.isEmpty() || put((QStringLiteral("# ") + notice + QLatin1Char('\n')).toUtf8());
}

bool CaptureFile::write(const LineEntry& entry, const std::vector<LineDevice>& devices,
                        const EntryMeaning& meaning) {
    if (!file_.isOpen()) return false;
    if (format_ == CaptureFormat::Text) {
        const LineDevice none;
        const bool known =
            entry.device >= 0 && static_cast<std::size_t>(entry.device) < devices.size();
        const QString line = EntryLine(entry, known ? devices[entry.device] : none,
                                       meaning ? meaning(entry) : QString());
        return put((line + QLatin1Char('\n')).toUtf8());
    }
    if (entry.device < 0 || static_cast<std::size_t>(entry.device) >= devices.size()) {
        return false;
    }
    if (interfaces_.size() < devices.size()) interfaces_.resize(devices.size(), -1);
    // A device's first packet goes out with its interface description, in one put: a disk
    // that fills leaves neither an interface without packets nor a packet without one.
    const bool described = interfaces_[entry.device] >= 0;
    const int interface = described ? interfaces_[entry.device] : interfaceCount_;
    QByteArray blocks;
    if (!described) blocks = InterfaceDescription(devices[entry.device]);
    blocks.append(EnhancedPacket(interface, entry));
    if (!put(blocks)) return false;
    if (!described) interfaces_[entry.device] = interfaceCount_++;
    return true;
}

// All the bytes or none: a write that fails part-way (a disk that fills in the middle of a
// packet or a line) is cut back to where it began, so the file ends on its last whole packet
// or line and any reader opens it.
bool CaptureFile::put(const QByteArray& bytes) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file_.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            // A short write carries no cause; the write of what is left fails with it.
            error_ = file_.errorString();
            file_.resize(length_);  // a device such as /dev/full cannot be cut: no matter
            file_.close();
            return false;
        }
        done += n;
    }
    length_ += done;
    return true;
}

void CaptureFile::close() {
    if (file_.isOpen()) file_.close();
}

QString SaveLineLog(const LineLog& log, const QString& path, const EntryMeaning& meaning) {
    CaptureFile file(path);
    bool done = file.open(log.droppedNotice());
    for (auto entry = log.entries().begin(); done && entry != log.entries().end(); ++entry) {
        done = file.write(*entry, log.devices(), meaning);
    }
    if (done) return {};
    return QStringLiteral("The line log was not saved to %1: %2.").arg(path, file.error());
}

LineRecorder::LineRecorder(LineLog& log, QObject* parent) : QObject(parent), log_(log) {
    connect(&log_, &LineLog::entryAdded, this, &LineRecorder::record);
}

LineRecorder::~LineRecorder() = default;

QString LineRecorder::start(const QString& path) {
    stop();
    auto file = std::make_unique<CaptureFile>(path);
    if (!file->open()) {
        return QStringLiteral("Recording did not start: %1 cannot be written: %2.")
            .arg(path, file->error());
    }
    file_ = std::move(file);
    return {};
}

void LineRecorder::stop() {
    file_.reset();
}

QString LineRecorder::path() const {
    return file_ ? file_->path() : QString();
}

void LineRecorder::record(const LineEntry& entry) {
    if (!file_ || file_->write(entry, log_.devices())) return;
    const QString description =
        QStringLiteral("Recording to %1 stopped: %2. The line and the Line Log go on.")
            .arg(file_->path(), file_->error());
    file_.reset();
    emit failed(description);
}

}  // namespace kvl
