#include "Utah.h"

#include "ControlBytes.h"
#include "Fields.h"

namespace kvl {

namespace {

// 0x40 plus one bit per selected level: firstLevel gives bit 0, firstLevel + 3 bit 3.
char LevelByte(const CommandRecord& record, int firstLevel) {
    int value = 0x40;
    for (int bit = 0; bit < 4; ++bit) {
        if (record.levelSelected(firstLevel + bit)) value |= 1 << bit;
    }
    return static_cast<char>(value);
}

}  // namespace

ByteString UtahTake(const CommandRecord& record) {
    ByteString frame;
    frame += kSoh;
    frame += LevelByte(record, 1);
    frame += LevelByte(record, 5);
    frame += Dec3(record.sourceNumber() - 1);
    frame += Dec3(record.destinationNumber() - 1);
    frame += kCr;
    return frame;
}

ByteString UtahQuery(const CommandRecord& record) {
    ByteString frame;
    frame += kEsc;
    frame += 'L';
    frame += Dec3(record.destinationNumber() - 1);
    frame += kCr;
    return frame;
}

}  // namespace kvl
