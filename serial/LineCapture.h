#pragma once

#include <QFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "LineLog.h"

namespace kvl {

// Captures are pcapng files (Wireshark, tshark) when the name ends in .pcapng, text otherwise.
enum class CaptureFormat { Text, Pcapng };
CaptureFormat CaptureFormatFor(const QString& path);

// "2026-12-22T06:23:44.123+01:00": local time to the millisecond, with its offset from UTC;
// with 6 digits to the microsecond ("…44.123456+01:00"), as text captures give it.
QString IsoTime(std::int64_t timeUs, int fractionDigits = 3);

// One entry as a line of text, without a newline:
// "2026-12-22T06:23:44.123456+01:00  sent      /dev/ttyUSB0  | 10 06 | ►♠ | Ack". The same form
// serves text captures and rows copied from the log window. With a meaning (what a frame
// reader made of the bytes) the line ends in the command, empty for received bytes, and the
// meaning: "… | ►♠ | Ack | acknowledge".
QString EntryLine(const LineEntry& entry, const LineDevice& device, const QString& meaning = {});
// What a frame reader makes of an entry's bytes, for the text forms; empty for none.
using EntryMeaning = std::function<QString(const LineEntry&)>;
// "Take · Pesa (4 Level)", "Ack"; empty for received bytes.
QString EntrySource(const LineEntry& entry);

// A capture file being written: a header, then entries in order, each written through to the
// file as it comes, so that a crash loses nothing already shown. A write that fails (a full
// disk) leaves the file whole up to its last complete packet or line.
class CaptureFile {
  public:
    explicit CaptureFile(const QString& path);
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Creates the file (or empties it) and writes its header, with `notice` as a comment on
    // the whole capture when there is one. False when that failed: error() says why.
    bool open(const QString& notice = {});
    // A text capture ends each line in the entry's meaning, where `meaning` gives one.
    bool write(const LineEntry& entry, const std::vector<LineDevice>& devices,
               const EntryMeaning& meaning = {});
    void close();
    const QString& path() const { return path_; }
    CaptureFormat format() const { return format_; }
    // Why the last open or write failed: "No space left on device".
    const QString& error() const { return error_; }

  private:
    bool put(const QByteArray& bytes);

    QString path_;
    CaptureFormat format_;
    QFile file_;
    std::vector<int> interfaces_;  // the pcapng interface of each device, -1 until described
    int interfaceCount_ = 0;
    qint64 length_ = 0;  // what the file holds: whole blocks or lines only
    QString error_;
};

// The whole log in one file, a text file with each entry's meaning where `meaning` gives one.
// Returns an empty text when saved, else why not.
QString SaveLineLog(const LineLog& log, const QString& path, const EntryMeaning& meaning = {});

// Appends every entry of a log to a capture file as it happens. A write that fails stops the
// recording and says why; the line and the log go on.
class LineRecorder : public QObject {
    Q_OBJECT

  public:
    explicit LineRecorder(LineLog& log, QObject* parent = nullptr);
    ~LineRecorder() override;

    // Starts recording to the file from the next entry on. Returns an empty text when
    // recording, else why not (the file cannot be created).
    QString start(const QString& path);
    void stop();
    bool isRecording() const { return file_ != nullptr; }
    QString path() const;

  signals:
    // Recording stopped by itself: the description names the file and the cause.
    void failed(const QString& description);

  private:
    void record(const LineEntry& entry);

    LineLog& log_;
    std::unique_ptr<CaptureFile> file_;
};

}  // namespace kvl
