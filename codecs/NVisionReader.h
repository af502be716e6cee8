#pragma once

#include "FrameReader.h"

namespace kvl {

// NVision frames: the twelve-byte take with its checksum.
const FrameSyntax& NVisionFrames();

}  // namespace kvl
