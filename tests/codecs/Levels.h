#pragma once

#include <array>
#include <string_view>

#include "CommandRecord.h"

namespace kvl {

// Level boxes from a flags text as the record writes them: "11100000" selects levels 1 to 3.
inline std::array<bool, CommandRecord::kLevelCount> Levels(std::string_view flags) {
    std::array<bool, CommandRecord::kLevelCount> levels{};
    for (std::size_t i = 0; i < levels.size() && i < flags.size(); ++i) levels[i] = flags[i] == '1';
    return levels;
}

}  // namespace kvl
