#pragma once

#include "FrameReader.h"

namespace kvl {

// Ross NK frames: the "Z" take and the "R" query, each ended by CR.
const FrameSyntax& RossFrames();

}  // namespace kvl
