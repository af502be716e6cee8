#include "Bts.h"

#include "ControlBytes.h"
#include "Fields.h"

namespace kvl {

// The destination travels before the source.
ByteString BtsTake(const CommandRecord& record) {
    return "ZS" + Dec3(record.destinationNumber() - 1) + Dec3(record.sourceNumber() - 1) + kCr;
}

ByteString BtsQuery(const CommandRecord& record) {
    return "ZR" + Dec3(record.destinationNumber() - 1) + kCr;
}

}  // namespace kvl
