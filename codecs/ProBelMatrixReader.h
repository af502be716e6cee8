#pragma once

#include "FrameReader.h"

namespace kvl {

// ProBel Matrix frames: FF, command, multiplier, numbers, 7-bit checksum.
const FrameSyntax& ProBelMatrixFrames();

}  // namespace kvl
