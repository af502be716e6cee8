#pragma once

#include <cstddef>
#include <string_view>

#include "ByteString.h"
#include "CommandRecord.h"
#include "ControlBytes.h"
#include "NumberRange.h"

// Tekron: "S01" and sixteen destination slots (destination 16 first), the chosen slot holding
// the source index plus 0x30, then the plain sum checksum and CR.
namespace kvl {

inline constexpr NumberRange kTekronTakeRange{208, 16};

inline constexpr std::string_view kTekronHead = "S01";
inline constexpr int kTekronSlotCount = 16;
// A slot that takes nothing; a chosen slot holds the source index plus kTekronFirstSource.
inline constexpr char kTekronUnsetSlot = 'A';
inline constexpr char kTekronFirstSource = '0';
inline constexpr char kTekronEnd = kCr;
// The head, the slots, the checksum and CR.
inline constexpr std::size_t kTekronLength = kTekronHead.size() + kTekronSlotCount + 2;

// The checksum of the head and the slots: the plain byte sum, mod 256.
unsigned char TekronChecksum(std::string_view headAndSlots);

ByteString TekronTake(const CommandRecord& record);

}  // namespace kvl
