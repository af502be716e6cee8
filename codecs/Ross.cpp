#include "Ross.h"

#include "Fields.h"

namespace kvl {

// Take addresses by index (from 0), destination first.
ByteString RossTake(const CommandRecord& record) {
    return kRossTakeHead + Dec3(record.destinationNumber() - 1) + ',' +
           Dec3(record.sourceNumber() - 1) + std::string(kRossUnusedFields) + kRossEnd;
}

// Query carries the destination number as the operator counts it (from 1).
ByteString RossQuery(const CommandRecord& record) {
    return kRossQueryHead + Dec3(record.destinationNumber()) + kRossEnd;
}

}  // namespace kvl
