#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace kvl::telnet {

// The Telnet bytes a COM-port link uses.
inline constexpr char kIac = '\xFF';
inline constexpr char kDont = '\xFE';
inline constexpr char kDo = '\xFD';
inline constexpr char kWont = '\xFC';
inline constexpr char kWill = '\xFB';
inline constexpr char kSb = '\xFA';
inline constexpr char kSe = '\xF0';

inline constexpr unsigned char kOptionBinary = 0;
inline constexpr unsigned char kOptionEcho = 1;
inline constexpr unsigned char kOptionSuppressGoAhead = 3;
inline constexpr unsigned char kOptionComPort = 44;

// Every 0xFF doubled, as data bytes and subnegotiation values travel on a Telnet link. With
// `nvtLineEnds` (a peer that would not agree to binary) a bare CR becomes CR NUL, so that the
// peer does not take the byte after it for part of a line end.
QByteArray Escaped(const QByteArray& bytes, bool nvtLineEnds = false);

// IAC <verb> <option>.
QByteArray Command(char verb, unsigned char option);

// IAC SB <payload, escaped> IAC SE.
QByteArray Subnegotiation(const QByteArray& payload);

// Reads the byte stream of a Telnet peer: data bytes come out unescaped; option requests and
// subnegotiations go to their handlers. A command or escape split between two reads is taken
// up where it stopped. Commands with no option (NOP, GA, AYT, BRK…) carry nothing for the
// line and are dropped. A stream that cannot be read on (a subnegotiation longer than any
// COM-port reply can be: its end was lost, or it was never one) stops the reader: the data
// before it comes out, nothing after it, and failure() tells why.
class Reader {
  public:
    using OptionHandler = std::function<void(char verb, unsigned char option)>;
    using SubnegotiationHandler = std::function<void(const QByteArray& payload)>;

    Reader(OptionHandler onOption, SubnegotiationHandler onSubnegotiation)
        : onOption_(std::move(onOption)), onSubnegotiation_(std::move(onSubnegotiation)) {}

    // The data bytes among `bytes`. With `nvtLineEnds` the NUL after a CR is dropped.
    QByteArray read(const QByteArray& bytes, bool nvtLineEnds = false);
    // Why the stream can no longer be read, in words that complete "the device server sent
    // …"; empty while it can.
    const QString& failure() const { return failure_; }
    // Forgets a command left unfinished, for a new connection.
    void reset() {
        state_ = State::Data;
        sub_.clear();
        afterCr_ = false;
        failure_.clear();
    }

    // The longest subnegotiation read: a COM-port reply is at most a few bytes.
    static constexpr qsizetype kMaxSubnegotiation = 64;

  private:
    enum class State { Data, Iac, Option, Sub, SubIac };

    void command(char byte);
    // Adds a byte to the subnegotiation; false, with the failure set, past the longest.
    bool keep(char byte);

    OptionHandler onOption_;
    SubnegotiationHandler onSubnegotiation_;
    State state_ = State::Data;
    char verb_ = 0;
    QByteArray sub_;
    bool afterCr_ = false;  // the last data byte was a CR
    QString failure_;
};

}  // namespace kvl::telnet
