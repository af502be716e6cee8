// Placeholder until this codec is built: every encoder gives no frame.
#include "ProBelMatrix.h"

namespace kvl {

ByteString ProBelMatrixTake(const CommandRecord&) { return {}; }
ByteString ProBelMatrixQuery(const CommandRecord&) { return {}; }

}  // namespace kvl
