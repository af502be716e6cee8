// Placeholder until this codec is built: every encoder gives no frame.
#include "EsBus.h"

namespace kvl {

ByteString EsBusTake(const CommandRecord&) { return {}; }

}  // namespace kvl
