#include "ProBell.h"

#include "Fields.h"

namespace kvl {

namespace {

char Byte(int value) {
    return static_cast<char>(value);
}

// Frames the covered bytes (command to last data byte): appends the byte count and the
// checksum of the undoubled bytes, doubles every DLE from the command to the checksum and
// wraps the result in DLE STX ... DLE ETX.
ByteString Frame(ByteString covered) {
    covered += Byte(static_cast<int>(covered.size()));
    covered += static_cast<char>(ProBellChecksum(covered));
    ByteString frame{kDle, kProBellStart};
    frame += DleDouble(covered);
    frame += kDle;
    frame += kProBellEnd;
    return frame;
}

}  // namespace

unsigned char ProBellChecksum(std::string_view covered) {
    return TwosComplementChecksum(covered);
}

ByteString ProBellTake(const CommandRecord& record, int levelIndex, int matrixNumber) {
    if (levelIndex < 0 || levelIndex > 7 || matrixNumber < 0 || matrixNumber > 2) return {};
    const int source = ClampedIndex(record.sourceNumber());
    const int destination = ClampedIndex(record.destinationNumber());
    ByteString covered;
    covered += kProBellTakeCommand;
    covered += Byte(matrixNumber * 16 + levelIndex);
    covered += Byte(destination / 128 * 16 + source / 128);
    covered += Byte(destination % 128);
    covered += Byte(source % 128);
    return Frame(std::move(covered));
}

ByteString ProBellTakeSelectedLevels(const CommandRecord& record, int matrixNumber) {
    ByteString frames;
    for (int level = 1; level <= CommandRecord::kLevelCount; ++level) {
        if (record.levelSelected(level)) frames += ProBellTake(record, level - 1, matrixNumber);
    }
    return frames;
}

// Levels 5 to 8 have no bit in the query's level byte.
ByteString ProBellQuery(const CommandRecord& record) {
    int levels = 0x10;
    for (int bit = 0; bit < 4; ++bit) {
        if (record.levelSelected(bit + 1)) levels |= 1 << bit;
    }
    const int destination = ClampedIndex(record.destinationNumber());
    ByteString covered;
    covered += kProBellQueryCommand;
    covered += Byte(levels);
    covered += Byte(destination / 128 * 16);
    covered += Byte(destination % 128);
    return Frame(std::move(covered));
}

}  // namespace kvl
