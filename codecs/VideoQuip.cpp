#include "VideoQuip.h"

namespace kvl {

namespace {
constexpr char kTake = static_cast<char>(0xA1);
constexpr char kQuery = static_cast<char>(0xC1);
}  // namespace

// The source number as the operator counts it, sent twice; the destination is not carried.
ByteString VideoQuipTake(const CommandRecord& record) {
    const char source = static_cast<char>(record.sourceNumber());
    return {kTake, source, source};
}

ByteString VideoQuipQuery(const CommandRecord&) {
    return {kQuery};
}

}  // namespace kvl
