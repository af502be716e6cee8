// Placeholder until this codec is built: every encoder gives no frame.
#include "Quartz.h"

namespace kvl {

ByteString QuartzTake(const CommandRecord&) { return {}; }
ByteString QuartzQuery(const CommandRecord&) { return {}; }

}  // namespace kvl
