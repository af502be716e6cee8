/*
 * Decides whether a record's source and destination fit a frame, and words the reason when they do
 * not. FitsRange and RangeNotice put both numbers through the same Fits test, so the notice is
 * empty exactly when FitsRange is true.
 */
#include "NumberRange.h"

namespace kvl {

namespace {

// A max of 0 lets any value through, even 0. With max 1000, the values 1 to 1000 pass, 1001 does
// not, and 0 passes only with zeroAccepted.
bool Fits(int value, int max, bool zeroAccepted) {
    return max == 0 || (value >= (zeroAccepted ? 0 : 1) && value <= max);
}

std::string Notice(std::string_view what, std::string_view plural, int value, int max,
                   std::string_view protocolName) {
    std::string text(what);
    text += ' ';
    text += std::to_string(value);
    // "an ESBus frame", "a Utah frame": the article follows the sound of the first letter.
    const bool vowelSound = !protocolName.empty() && std::string_view("AEIO").find(
                                                         protocolName[0]) != std::string_view::npos;
    text += vowelSound ? " does not fit an " : " does not fit a ";
    text += protocolName;
    text += " frame (";
    text += plural;
    text += " 1 to ";
    text += std::to_string(max);
    text += ')';
    return text;
}

}  // namespace

bool FitsRange(const CommandRecord& record, NumberRange range) {
    return Fits(record.sourceNumber(), range.maxSource, range.zeroAccepted) &&
           Fits(record.destinationNumber(), range.maxDestination, range.zeroAccepted);
}

std::string RangeNotice(const CommandRecord& record, NumberRange range,
                        std::string_view protocolName) {
    // The source is tested first, so when both numbers are out of range the notice speaks of the
    // source alone.
    if (!Fits(record.sourceNumber(), range.maxSource, range.zeroAccepted)) {
        return Notice("Source", "sources", record.sourceNumber(), range.maxSource, protocolName);
    }
    if (!Fits(record.destinationNumber(), range.maxDestination, range.zeroAccepted)) {
        return Notice("Destination", "destinations", record.destinationNumber(),
                      range.maxDestination, protocolName);
    }
    return {};
}

}  // namespace kvl
