// Placeholder until this codec is built: every encoder gives no frame.
#include "Bts.h"

namespace kvl {

ByteString BtsTake(const CommandRecord&) { return {}; }
ByteString BtsQuery(const CommandRecord&) { return {}; }

}  // namespace kvl
