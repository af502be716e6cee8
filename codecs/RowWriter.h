#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>

// Writes text at a cursor into room made for it beforehand: for the rows a busy line gives,
// where appending a character at a time, each with its own check for room, costs more than
// the reading.
namespace kvl {

struct RowWriter {
    char* at;

    void put(char c) { *at++ = c; }
    // A literal's length is known where it is written, so it is copied in place rather than
    // through a call: most of a row is literals (" source ", "  [").
    template <std::size_t N>
    void put(const char (&literal)[N]) {
        std::memcpy(at, literal, N - 1);
        at += N - 1;
    }
    void put(std::string_view text) {
        if (text.empty()) return;
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    }
    // At most 20 characters. Numbers below 1000 (sources, destinations, levels, byte
    // counts: nearly every number a row holds) are written here from a table of digit pairs;
    // the rest through to_chars, out of line.
    void decimal(long long value) {
        if (value >= 0 && value < 10) {
            *at++ = static_cast<char>('0' + value);
            return;
        }
        if (value < 0 || value >= 1000) {
            at = WriteLongDecimal(at, value);
            return;
        }
        static constexpr char kPairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
            "8081828384858687888990919293949596979899";
        if (value >= 100) {
            *at++ = static_cast<char>('0' + value / 100);
            value %= 100;
        }
        std::memcpy(at, &kPairs[2 * value], 2);
        at += 2;
    }
    // A word kept in a fixed array, as the operations' names (8) and level lists (16) are:
    // copied whole, in one store, and the cursor moved by its length. The room after every
    // word a row holds is far more than the array.
    template <std::size_t N>
    void putWord(const char (&word)[N], std::size_t length) {
        std::memcpy(at, word, N);
        at += length;
    }

    [[gnu::noinline]] static char* WriteLongDecimal(char* at, long long value) {
        return std::to_chars(at, at + 20, value).ptr;
    }
};

// The most characters RowWriter::decimal writes.
inline constexpr std::size_t kDecimalRoom = 20;

}  // namespace kvl
