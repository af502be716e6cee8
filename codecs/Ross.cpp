// Placeholder until this codec is built: every encoder gives no frame.
#include "Ross.h"

namespace kvl {

ByteString RossTake(const CommandRecord&) { return {}; }
ByteString RossQuery(const CommandRecord&) { return {}; }

}  // namespace kvl
