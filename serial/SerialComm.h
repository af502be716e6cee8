#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ByteString.h"
#include "DeviceLock.h"
#include "Dispatch.h"
#include "LineLog.h"
#include "LineSettings.h"
#include "OpenFailure.h"
#include "PortTable.h"
#include "SerialError.h"

namespace kvl {

class NetworkLine;

// Where a port stands: what the status line, the Line Log and every other view show.
enum class PortState { Closed, Opening, Open };

// The serial port of the window: it owns the port, its line settings and the buffer of
// received bytes. Every operation runs on the caller's thread and returns at once, but for
// setIsOpen(true) on a network address; received bytes collect from the event loop until they
// are fetched.
class SerialComm : public QObject {
    Q_OBJECT

  public:
    explicit SerialComm(PortResolver resolver = PortDevice, QObject* parent = nullptr);
    ~SerialComm() override;

    // True exactly while the port is open.
    bool isOpen() const;
    // true opens the port with the last port number and line settings written; false closes
    // it. Opening throws SerialError when the port cannot be opened with those settings. A
    // network address is waited for in an event loop of its own; startOpening() does not wait.
    void setIsOpen(bool open);

    // Starts to open the port as setIsOpen(true) does. A serial port, and an address that
    // cannot be opened at all, is settled before this returns: open, or SerialError thrown. A
    // network device server is then connected to, and an rfc2217 one has its line set, from
    // the event loop: isOpening() holds until opened() or openFailed() tells the outcome, and
    // setIsOpen(false) abandons it, with neither signal and nothing sent.
    void startOpening();
    bool isOpening() const;
    // A device server refuses a link by closing it within a moment of taking it or of the
    // first frame: the milliseconds of that moment still to come on the open link (0 on a
    // serial port, or once it passed). A caller that reports a frame taken waits that long.
    int refusalWindowMs() const;

    // Kept for the console's set-up sequence; they change nothing on the line.
    void setOptionA(bool value) { optionA_ = value; }
    void setOptionB(bool value) { optionB_ = value; }

    // A serial port opened for receiving only, as a tap's sides in Listen are: the driver
    // refuses every write. A network link still speaks to its device server.
    void setReceiveOnly(bool receiveOnly) { receiveOnly_ = receiveOnly; }

    // Holds received bytes in the driver rather than reading them, until released: a reader
    // that cannot pass bytes on lets a pseudo-terminal's writer wait. Serial ports only; a
    // release reads what waits at once.
    void setInputHeld(bool held);
    bool isInputHeld() const { return inputHeld_; }

    // Selects the port (1 to 72) for the next open. Throws when the number has no device.
    void setPortNumber(int portNumber);
    // Selects any serial device by path for the next open, such as a pseudo-terminal, or a
    // network device server: tcp://HOST:PORT (raw) or rfc2217://HOST:PORT (Telnet COM port).
    void setDevice(const QString& path);
    // The settings for the next open. Throws when the text is malformed or asks for
    // something this platform's serial ports cannot do.
    void setLineSettings(const QString& settings);
    // The settings text of the next open, or of the open port: "9600,N,8,1".
    const QString& lineSettings() const { return settings_.text; }
    // The settings the line runs at, for banners, captures and tool tips: the settings text,
    // or for a raw TCP device server, which keeps its own line settings, kRawTcpSettings.
    QString lineSettingsInUse() const;
    static constexpr QStringView kRawTcpSettings = u"raw TCP: the device server's own settings";
    // "/dev/ttyUSB0 at 38400,N,8,1", or "tcp://host:4001 (raw TCP: the device server's own
    // settings)".
    QString portWithSettings() const;

    // Queues the whole frame, in order, in this one call; the event loop hands it to the
    // driver as the line takes it. Throws when the port is not open, refuses the bytes or
    // has a long backlog on a slow line; nothing is queued then.
    // The line log, when one is set, records the frame under the command and protocol named.
    void sendText(const ByteString& frame, const QString& command = {},
                  ProtocolId protocol = ProtocolId::None);
    // Waits until every byte handed to sendText has gone to the driver, for a caller that
    // closes the port right after a write. False when that took longer than timeoutMs.
    bool waitUntilSent(int timeoutMs);
    // What may wait to go out before sendText refuses more: a few seconds of traffic at 9600
    // baud unless set (a tap passing a busy line on sets more).
    void setBacklogLimit(qint64 bytes) { backlogLimit_ = bytes; }
    // Bytes handed to sendText that the driver or the network link has not taken yet.
    qint64 bytesToWrite() const;
    // Every received byte not yet fetched, in arrival order; they leave the buffer. The
    // buffer keeps the newest receiveLimit() bytes: droppedBeforeFetch() then tells how many
    // older ones this fetch lost.
    // With `firstArrivalUs`, also when the first of them came (wall clock, microseconds
    // since 1970): on a network line bytes that came while the open negotiated keep their
    // own time; after a drop, the time of the oldest byte dropped.
    ByteString receivedText(std::int64_t* firstArrivalUs = nullptr);
    std::uint64_t droppedBeforeFetch() const { return droppedBeforeFetch_; }
    static constexpr std::size_t kDefaultReceiveLimit = 1u << 20;
    void setReceiveLimit(std::size_t bytes) { receiveLimit_ = bytes; }
    std::size_t receiveLimit() const { return receiveLimit_; }

    // Every write that reached the driver and every chunk read goes to this log (not owned);
    // nullptr records nothing.
    void setLineLog(LineLog* log) { lineLog_ = log; }
    // 0 discards every received byte not yet fetched.
    void setPendingInputCount(int count);
    // How many received bytes wait to be fetched.
    qsizetype pendingInputCount() const {
        return static_cast<qsizetype>(std::min(received_.size(), receiveLimit_));
    }

    // The last words of the advice when an open fails, how the user tries again: "press Apply
    // again" unless set otherwise.
    void setRetryAdvice(const QString& words) { retryAdvice_ = words; }

    // "port 3 (/dev/ttyS2)", or the device path alone when one was chosen by path.
    QString portName() const;
    // The port name at the head of a sentence: "Port 3 (/dev/ttyS2)"; "The port" when none.
    QString capitalizedPortName() const;
    QString device() const { return device_; }
    // The device a port number stands for, from the port table.
    QString deviceOf(int portNumber) const { return resolver_(portNumber); }

  signals:
    // The port opened, began opening (a network link), closed, or was lost; sent once for
    // each change, after the change.
    void stateChanged(kvl::PortState state);
    // The network link that startOpening() began is open, or could not be opened.
    void opened();
    void openFailed(const kvl::SerialError& error);
    // The port closed by itself (the adapter was unplugged or stopped answering).
    void portLost(const QString& description);
    // New bytes are waiting to be fetched.
    void bytesArrived();

  public:
    PortState state() const {
        return isOpen() ? PortState::Open : isOpening() ? PortState::Opening : PortState::Closed;
    }

  private:
    // Sends stateChanged when the state is not the one last told.
    void tellState();
    void open();
    void close();
    void collectIncoming();
    void takeIncoming(const QByteArray& data, std::int64_t timeUs);
    void trimReceived();
    void recordSent(const ByteString& frame, const QString& command, ProtocolId protocol);
    void handleError(QSerialPort::SerialPortError error);
    void closeLostLine(const QString& reason);
    void openNetworkLink();
    // Waits for the network link being opened; throws its failure.
    void waitForOpening();
    // The port or the network link, whichever the device names.
    QIODevice& line();
    bool onNetwork() const;  // a network link is open

    PortResolver resolver_;
    QSerialPort port_;
    std::unique_ptr<NetworkLine> link_;  // from the network transport, at the first address
    DeviceLock deviceLock_;              // held exactly while port_ is open
    int portNumber_ = 0;
    QString device_;
    LineSettings settings_;
    LineDevice lineDevice_;  // the line as the log names it, from the last open
    ByteString received_;
    std::int64_t firstArrivalUs_ = 0;  // of received_'s first byte
    bool collecting_ = false;          // within collectIncoming, which reports each read
    std::size_t receiveLimit_ = kDefaultReceiveLimit;
    qint64 backlogLimit_ = 4096;
    bool receiveOnly_ = false;
    bool inputHeld_ = false;
    std::uint64_t dropped_ = 0;  // since the last fetch
    std::uint64_t droppedBeforeFetch_ = 0;
    LineLog* lineLog_ = nullptr;
    bool closingLostPort_ = false;
    PortState toldState_ = PortState::Closed;
    std::function<void()> openingAbandoned_;  // while setIsOpen(true) waits
    QString lossReason_;                      // why the port closed by itself; empty after an open
    QString retryAdvice_ = kRetryWithApply.toString();
    bool optionA_ = false;
    bool optionB_ = true;
};

}  // namespace kvl

Q_DECLARE_METATYPE(kvl::PortState)
