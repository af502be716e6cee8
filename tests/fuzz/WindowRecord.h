#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>

#include "CommandRecord.h"

// The record as the window builds it, from fuzz input: source and destination picked from
// its lists ("0001" to "1024"), labels of label characters only, as its validator lets
// through.
inline kvl::CommandRecord WindowRecord(FuzzedDataProvider& input, kvl::Operation op) {
    std::array<bool, kvl::CommandRecord::kLevelCount> levels{};
    for (bool& level : levels) level = input.ConsumeBool();
    auto number = [&] {
        const std::string digits = std::to_string(input.ConsumeIntegralInRange(1, 1024));
        return std::string(4 - digits.size(), '0') + digits;
    };
    auto label = [&] {
        std::string kept;
        for (char c : input.ConsumeRandomLengthString(kvl::CommandRecord::kLabelBoxLength)) {
            if (kvl::IsLabelCharacter(static_cast<unsigned char>(c))) kept += c;
        }
        return kept;
    };
    const std::string source = number(), destination = number();
    const std::string sourceLabel = label(), destinationLabel = label();
    return kvl::CommandRecord::Build(op, levels, source, destination, sourceLabel,
                                     destinationLabel);
}
