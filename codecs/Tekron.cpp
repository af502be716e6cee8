// Placeholder until this codec is built: every encoder gives no frame.
#include "Tekron.h"

namespace kvl {

ByteString TekronTake(const CommandRecord&) { return {}; }

}  // namespace kvl
