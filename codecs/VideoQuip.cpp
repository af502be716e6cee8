#include "VideoQuip.h"

namespace kvl {

// The source number as the operator counts it, sent twice; the destination is not carried.
ByteString VideoQuipTake(const CommandRecord& record) {
    const char source = static_cast<char>(record.sourceNumber());
    return {kVideoQuipTakeCommand, source, source};
}

ByteString VideoQuipQuery(const CommandRecord&) {
    return {kVideoQuipQueryCommand};
}

}  // namespace kvl
