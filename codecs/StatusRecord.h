#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The status record a response decoder gives, and its reading into the rows of the grid.
namespace kvl {

// "P", the destination in FourDigitForm and eight blanks, then from position 14 eight slots of
// twelve characters (position 14 + 12 (k - 1) for slot k): the source in FourDigitForm and an
// eight-character label. The record stops after five characters of the last label.
inline constexpr std::size_t kStatusRecordLength = 106;
inline constexpr int kStatusSlotCount = 8;

// A number as the status record and the number lists show it: zeros in front up to four
// characters ("0005", "0123", "1024"), cut to four; a negative value keeps its sign ("-5"
// gives "000-").
std::string FourDigitForm(int value);

// The record of a destination and the source of each slot, every label blank.
std::string MakeStatusRecord(int destination, const std::array<int, kStatusSlotCount>& sources);

// The destination field ("0012") and the source field of slot 1 to 8 ("0005"); empty for a
// text shorter than a status record.
std::string StatusDestination(std::string_view record);
std::string StatusSource(std::string_view record, int slot);

// One row of the grid below "Current Sources In Destination Above".
struct StatusRow {
    int gridRow;         // 1 to 8
    std::string source;  // the slot's four-character source
    std::string label;   // the slot's label, up to eight characters
};

// The eight grid rows, row 1 first: slot k, the source on level k, fills the row labelled k.
// A text shorter than a status record gives no rows.
std::vector<StatusRow> ReadStatusRecord(std::string_view record);

}  // namespace kvl
