#include "Quartz.h"

#include <string>

#include "ControlBytes.h"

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
    return ".S" + LevelLetters(record) + std::to_string(record.destinationNumber()) + ',' +
           std::to_string(record.sourceNumber()) + kCr;
}

ByteString QuartzQuery(const CommandRecord& record) {
    return ".I" + LevelLetters(record) + std::to_string(record.destinationNumber()) + kCr;
}

}  // namespace kvl
