#pragma once

#include "FrameReader.h"

namespace kvl {

// Leitch frames: "@ X:<levels>/<destination>,<source>" and CR.
const FrameSyntax& LeitchFrames();

}  // namespace kvl
