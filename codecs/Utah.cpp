/*
 * Builds Utah take and query frames from a command record, with numbers sent as indexes counted
 * from 0.
 */
#include "Utah.h"

#include "Fields.h"

namespace kvl {

namespace {

// 0x40 plus one bit per selected level: firstLevel gives bit 0, firstLevel + 3 bit 3.
char LevelByte(const CommandRecord& record, int firstLevel) {
    // Levels 1 and 3 give 0x45 in the first byte; with none of levels 5 to 8 selected the second
    // stays 0x40.
    unsigned value = kUtahLevelBase;
    for (int bit = 0; bit < 4; ++bit) {
        if (record.levelSelected(firstLevel + bit)) value |= 1u << bit;
    }
    return static_cast<char>(value);
}

}  // namespace

ByteString UtahTake(const CommandRecord& record) {
    ByteString frame;
    frame += kUtahTakeHead;
    frame += LevelByte(record, 1);
    frame += LevelByte(record, 5);
    // Source 12 goes out as "011".
    frame += Dec3(record.sourceNumber() - 1);
    frame += Dec3(record.destinationNumber() - 1);
    frame += kUtahEnd;
    return frame;
}

ByteString UtahQuery(const CommandRecord& record) {
    ByteString frame;
    frame += kEsc;
    frame += kUtahQueryLetter;
    frame += Dec3(record.destinationNumber() - 1);
    frame += kUtahEnd;
    return frame;
}

}  // namespace kvl
