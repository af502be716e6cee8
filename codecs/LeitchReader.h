#pragma once

#include "FrameReader.h"

namespace kvl {

// Leitch frames: "@ X:<levels>/<destination>,<source>" and CR.
const FrameFormat& LeitchFrames();

}  // namespace kvl
