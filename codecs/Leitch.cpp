/*
 * Builds the Leitch take, shifting levels and numbers down by one: levels 1 and 3, destination 17,
 * source 11 give "@ X:02/10,A" and CR.
 */
#include "Leitch.h"

#include "Fields.h"

namespace kvl {

ByteString LeitchTake(const CommandRecord& record) {
    ByteString frame(kLeitchHead);
    for (int level = 1; level <= CommandRecord::kLevelCount; ++level) {
        if (record.levelSelected(level))
            frame.push_back(static_cast<char>(kLeitchFirstLevel + level - 1));
    }
    frame += '/';
    frame += HexNoPad(record.destinationNumber() - 1);
    frame += ',';
    frame += HexNoPad(record.sourceNumber() - 1);
    frame += kLeitchEnd;
    return frame;
}

}  // namespace kvl
