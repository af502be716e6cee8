#pragma once

#include "ByteString.h"
#include "CommandRecord.h"
#include "ControlBytes.h"
#include "NumberRange.h"

// Pro-Bell: DLE STX, command, data, byte count, two's-complement checksum, DLE ETX, with
// every DLE between the head and the trailer doubled. One Take frame switches one level.
namespace kvl {

// A frame opens with DLE kProBellStart and closes with DLE kProBellEnd. Between them the
// covered bytes: the command, its data, the byte count of the two and the checksum.
inline constexpr char kProBellStart = kStx;
inline constexpr char kProBellEnd = kEtx;
inline constexpr char kProBellTakeCommand = 0x02;
inline constexpr char kProBellQueryCommand = 0x01;

// The checksum of the command, its data and the byte count, before any DLE is doubled: their
// two's complement.
unsigned char ProBellChecksum(std::string_view covered);

// The multiplier byte gives each index DIV 128 three bits (destination in bits 4 to 6, source
// in bits 0 to 2), so indexes 0 to 1023: a source past that would spill into the destination
// bits. Number 0 is sent as index 0.
inline constexpr NumberRange kProBellTakeRange{1024, 1024, true};
inline constexpr NumberRange kProBellQueryRange{0, 1024, true};

// One crosspoint take on one level. levelIndex is the level number minus one (0 to 7);
// matrixNumber is 0 to 2, from the window's Matrix boxes.
ByteString ProBellTake(const CommandRecord& record, int levelIndex, int matrixNumber);

// The Take frames of every selected level, in ascending level order, joined into one
// transmission. Empty when no level is selected.
ByteString ProBellTakeSelectedLevels(const CommandRecord& record, int matrixNumber);

// Status query for the destination on levels 1 to 4.
ByteString ProBellQuery(const CommandRecord& record);

}  // namespace kvl
