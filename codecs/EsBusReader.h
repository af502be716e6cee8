#pragma once

#include "FrameReader.h"

namespace kvl {

// ESBus frames: the ten-byte take with its checksum.
const FrameSyntax& EsBusFrames();

}  // namespace kvl
