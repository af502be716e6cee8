/*
 * Turns numbers into the text fields of frames and computes byte sums, without shared state: both
 * padded hexadecimal forms rest on HexNoPad, and the checksum on ByteSum.
 */
#include "Fields.h"

#include "ControlBytes.h"

namespace kvl {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

std::string Dec3(int value) {
    if (value < 0 || value > 999) return {};
    return {static_cast<char>('0' + value / 100), static_cast<char>('0' + value / 10 % 10),
            static_cast<char>('0' + value % 10)};
}

std::string HexNoPad(int value) {
    // Zero would leave the loop below without a digit; a negative number gives "0" too.
    if (value <= 0) return "0";
    std::string digits;
    for (unsigned v = static_cast<unsigned>(value); v != 0; v >>= 4) {
        digits.insert(digits.begin(), kHexDigits[v & 0xF]);
    }
    return digits;
}

std::string HexPadded(int value, std::size_t width) {
    std::string digits = HexNoPad(value);
    // Only fills, never cuts: 0x12345 at width 4 stays "12345".
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::string Hex4(int value) {
    return HexPadded(value, 4);
}

int ClampedIndex(int number) {
    return number > 1 ? number - 1 : 0;
}

unsigned ByteSum(std::string_view bytes) {
    unsigned sum = 0;
    // Read as unsigned char so that 0x80 and above add 128 to 255 even where char is signed.
    for (unsigned char b : bytes) sum += b;
    return sum;
}

unsigned char TwosComplementChecksum(std::string_view covered) {
    // A sum of 300 leaves 44 and gives 212.
    return static_cast<unsigned char>((256 - ByteSum(covered) % 256) % 256);
}

ByteString DleDouble(const ByteString& bytes) {
    ByteString out;
    out.reserve(bytes.size() + 4);
    for (char b : bytes) {
        out.push_back(b);
        if (b == kDle) out.push_back(kDle);
    }
    return out;
}

}  // namespace kvl
