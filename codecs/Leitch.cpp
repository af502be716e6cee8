#include "Leitch.h"

#include "ControlBytes.h"
#include "Fields.h"

namespace kvl {

ByteString LeitchTake(const CommandRecord& record) {
    ByteString frame = "@ X:";
    for (int level = 1; level <= CommandRecord::kLevelCount; ++level) {
        if (record.levelSelected(level)) frame.push_back(static_cast<char>('0' + level - 1));
    }
    frame += '/';
    frame += HexNoPad(record.destinationNumber() - 1);
    frame += ',';
    frame += HexNoPad(record.sourceNumber() - 1);
    frame += kCr;
    return frame;
}

}  // namespace kvl
