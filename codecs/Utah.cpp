// Placeholder until this codec is built: every encoder gives no frame.
#include "Utah.h"

namespace kvl {

ByteString UtahTake(const CommandRecord&) { return {}; }
ByteString UtahQuery(const CommandRecord&) { return {}; }

}  // namespace kvl
