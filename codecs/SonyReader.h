#pragma once

#include "FrameReader.h"

namespace kvl {

// Sony frames: the nine-byte take with its checksum.
const FrameSyntax& SonyFrames();

}  // namespace kvl
