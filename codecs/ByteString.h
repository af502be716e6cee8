#pragma once

#include <string>
#include <string_view>

namespace kvl {

// One character per byte on the line, values 0 to 255, in order. std::string is used as a
// plain byte container: nothing in a frame is ever interpreted as UTF-8 or through a locale.
using ByteString = std::string;

// Builds a ByteString from byte values, so that frames in code and tests read like the
// hexadecimal the protocols are documented in.
inline ByteString Bytes(std::initializer_list<unsigned> values) {
    ByteString out;
    out.reserve(values.size());
    for (unsigned v : values) out.push_back(static_cast<char>(static_cast<unsigned char>(v)));
    return out;
}

inline unsigned char ByteAt(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

}  // namespace kvl
