#pragma once

#include <string_view>

// The ASCII control bytes that frame the makers' messages, by their names in the protocol
// documents, and the two answers any router may give.
namespace kvl {

inline constexpr char kSoh = 0x01;
inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;
inline constexpr char kEot = 0x04;
inline constexpr char kAck = 0x06;
inline constexpr char kHt = 0x09;
inline constexpr char kLf = 0x0A;
inline constexpr char kCr = 0x0D;
inline constexpr char kDle = 0x10;
inline constexpr char kNak = 0x15;
inline constexpr char kEsc = 0x1B;

// DLE ACK: a frame was taken (the window's Ack button sends it whatever the protocol). DLE
// NAK: a frame was refused.
inline constexpr std::string_view kDleAck{"\x10\x06", 2};
inline constexpr std::string_view kDleNak{"\x10\x15", 2};

}  // namespace kvl
