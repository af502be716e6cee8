#pragma once

#include <string>
#include <string_view>

#include "CommandRecord.h"

namespace kvl {

// Sources and destinations as the operator counts them: 1 to kHighestNumber, the last entry
// of the window's lists and the highest number the companion takes and a frame reader reads.
inline constexpr int kHighestNumber = 1024;

// The highest source and destination numbers (as the operator counts them, from 1) that a
// frame can carry. A frame whose field would overflow is not built at all: a shortened or
// wrapped number would switch the wrong crosspoint. 0 means the frame does not carry that
// number, so any value is accepted.
struct NumberRange {
    int maxSource = 0;
    int maxDestination = 0;
    // Number 0 is refused, except by the codecs that have a form for it (Pro-Bell sends it as
    // crosspoint 1, Pesa as "000"). A record never holds a negative number.
    bool zeroAccepted = false;
};

bool FitsRange(const CommandRecord& record, NumberRange range);

// Why the record does not fit, in the operator's words, for example
// "Source 1024 does not fit a BTS frame (sources 1 to 1000)". Empty when it fits.
std::string RangeNotice(const CommandRecord& record, NumberRange range,
                        std::string_view protocolName);

}  // namespace kvl
