// Placeholder until this codec is built: every encoder gives no frame.
#include "VideoQuip.h"

namespace kvl {

ByteString VideoQuipTake(const CommandRecord&) { return {}; }
ByteString VideoQuipQuery(const CommandRecord&) { return {}; }

}  // namespace kvl
