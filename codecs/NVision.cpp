// Placeholder until this codec is built: every encoder gives no frame.
#include "NVision.h"

namespace kvl {

ByteString NVisionTake(const CommandRecord&) { return {}; }

}  // namespace kvl
