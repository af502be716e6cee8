#pragma once

#include <QByteArray>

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
// line and are dropped.
class Reader {
  public:
    using OptionHandler = std::function<void(char verb, unsigned char option)>;
    using SubnegotiationHandler = std::function<void(const QByteArray& payload)>;

    Reader(OptionHandler onOption, SubnegotiationHandler onSubnegotiation)
        : onOption_(std::move(onOption)), onSubnegotiation_(std::move(onSubnegotiation)) {}

    // The data bytes among `bytes`. With `nvtLineEnds` the NUL after a CR is dropped.
    QByteArray read(const QByteArray& bytes, bool nvtLineEnds = false);
    // Forgets a command left unfinished, for a new connection.
    void reset() {
        state_ = State::Data;
        sub_.clear();
        afterCr_ = false;
    }

  private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    // A subnegotiation longer than any COM-port reply is noise; it is cut, not kept growing.
    static constexpr qsizetype kMaxSubnegotiation = 256;

    void command(char byte);

    OptionHandler onOption_;
    SubnegotiationHandler onSubnegotiation_;
    State state_ = State::Data;
    char verb_ = 0;
    QByteArray sub_;
    bool afterCr_ = false;  // the last data byte was a CR
};

}  // namespace kvl::telnet
