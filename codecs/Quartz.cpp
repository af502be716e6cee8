#include "Quartz.h"

#include <string>

namespace kvl {

namespace {

// One letter per selected level in ascending order.
std::string LevelLetters(const CommandRecord& record) {
    std::string letters;
    for (int level = 1; level <= CommandRecord::kLevelCount; ++level) {
        if (record.levelSelected(level)) letters += kQuartzLevelLetters[level - 1];
    }
    return letters;
}

}  // namespace

// Numbers travel in plain decimal as the operator counts them; the destination comes first.
ByteString QuartzTake(const CommandRecord& record) {
    return std::string(kQuartzTakeHead) + LevelLetters(record) +
           std::to_string(record.destinationNumber()) + ',' +
           std::to_string(record.sourceNumber()) + kQuartzEnd;
}

ByteString QuartzQuery(const CommandRecord& record) {
    return std::string(kQuartzQueryHead) + LevelLetters(record) +
           std::to_string(record.destinationNumber()) + kQuartzEnd;
}

}  // namespace kvl
