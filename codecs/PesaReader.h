#pragma once

#include "FrameReader.h"

namespace kvl {

// Pesa frames, one per line ended by CR LF: the "H" take, the "Y" query and the router's
// status answer (destination, a gap, one source per level). levelCount 4 or 6 gives the
// layout of the take and of the answer.
const FrameSyntax& PesaFrames(int levelCount);

}  // namespace kvl
