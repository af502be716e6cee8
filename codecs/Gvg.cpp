// Placeholder until this codec is built: every encoder gives no frame.
#include "Gvg.h"

namespace kvl {

ByteString GvgTake(const CommandRecord&, bool) { return {}; }
ByteString GvgLock(const CommandRecord&) { return {}; }
ByteString GvgUnlock(const CommandRecord&) { return {}; }
ByteString GvgQuery(const CommandRecord&) { return {}; }

}  // namespace kvl
