#pragma once

#include "FrameReader.h"

namespace kvl {

// Pro-Bell frames: DLE STX ... DLE ETX with doubled DLEs, byte count and checksum.
const FrameSyntax& ProBellFrames();

}  // namespace kvl
