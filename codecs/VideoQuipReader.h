#pragma once

#include "FrameReader.h"

namespace kvl {

// VideoQuip frames: the A1 take with its source twice and the C1 query.
const FrameSyntax& VideoQuipFrames();

}  // namespace kvl
