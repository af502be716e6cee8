#pragma once

#include "FrameReader.h"

namespace kvl {

// Tekron frames: "S01", sixteen destination slots, checksum, CR.
const FrameSyntax& TekronFrames();

}  // namespace kvl
