// Placeholder until this codec is built: every encoder gives no frame.
#include "Sony.h"

namespace kvl {

ByteString SonyTake(const CommandRecord&) { return {}; }

}  // namespace kvl
