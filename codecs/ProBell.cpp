// Placeholder until this codec is built: every encoder gives no frame.
#include "ProBell.h"

namespace kvl {

ByteString ProBellTake(const CommandRecord&, int, int) { return {}; }
ByteString ProBellTakeSelectedLevels(const CommandRecord&, int) { return {}; }
ByteString ProBellQuery(const CommandRecord&) { return {}; }

}  // namespace kvl
