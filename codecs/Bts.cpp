#include "Bts.h"

#include "Fields.h"

namespace kvl {

// The destination travels before the source.
ByteString BtsTake(const CommandRecord& record) {
    return ByteString(kBtsTakeHead) + Dec3(record.destinationNumber() - 1) +
           Dec3(record.sourceNumber() - 1) + kBtsEnd;
}

ByteString BtsQuery(const CommandRecord& record) {
    return ByteString(kBtsQueryHead) + Dec3(record.destinationNumber() - 1) + kBtsEnd;
}

}  // namespace kvl
