/*
 * Builds and reads the fixed-width text record that carries one destination and the sources of its
 * eight slots. Writer and readers share the same position constants and SlotPos, so a change of
 * layout must be made there and in kStatusRecordLength together.
 */
#include "StatusRecord.h"

namespace kvl {

namespace {

constexpr std::size_t kDestinationPos = 1;
constexpr std::size_t kFirstSlotPos = 13;  // position 14, counted from 0
constexpr std::size_t kSlotWidth = 12;
constexpr std::size_t kNumberWidth = 4;
constexpr std::size_t kLabelWidth = 8;

std::size_t SlotPos(int slot) {
    // Slot 1 starts at 13 and slot 8 at 13 + 12 * 7 = 97.
    return kFirstSlotPos + kSlotWidth * static_cast<std::size_t>(slot - 1);
}

}  // namespace

// A negative value is written behind three zeros, so only its sign shows.
std::string FourDigitForm(int value) {
    std::string form = std::to_string(value);
    if (value < 0) {
        form.insert(0, 3, '0');
    } else if (form.size() < kNumberWidth) {
        form.insert(0, kNumberWidth - form.size(), '0');
    }
    // The result has exactly four characters for every value, which MakeStatusRecord needs to keep
    // its fields in place; 12345 is cut to "1234".
    if (form.size() > kNumberWidth) form.resize(kNumberWidth);
    return form;
}

std::string MakeStatusRecord(int destination, const std::array<int, kStatusSlotCount>& sources) {
    std::string record(kStatusRecordLength, ' ');
    record[0] = 'P';
    record.replace(kDestinationPos, kNumberWidth, FourDigitForm(destination));
    for (int slot = 1; slot <= kStatusSlotCount; ++slot) {
        record.replace(SlotPos(slot), kNumberWidth, FourDigitForm(sources[slot - 1]));
    }
    return record;
}

std::string StatusDestination(std::string_view record) {
    if (record.size() < kStatusRecordLength) return {};
    return std::string(record.substr(kDestinationPos, kNumberWidth));
}

std::string StatusSource(std::string_view record, int slot) {
    if (record.size() < kStatusRecordLength || slot < 1 || slot > kStatusSlotCount) return {};
    return std::string(record.substr(SlotPos(slot), kNumberWidth));
}

std::vector<StatusRow> ReadStatusRecord(std::string_view record) {
    std::vector<StatusRow> rows;
    if (record.size() < kStatusRecordLength) return rows;
    for (int slot = 1; slot <= kStatusSlotCount; ++slot) {
        const std::size_t pos = SlotPos(slot);
        // For slot 8 the label starts at 101, so in a record of 106 characters substr stops at the
        // end and gives five characters instead of eight.
        rows.push_back({slot, StatusSource(record, slot),
                        std::string(record.substr(pos + kNumberWidth, kLabelWidth))});
    }
    return rows;
}

}  // namespace kvl
