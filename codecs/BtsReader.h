#pragma once

#include "FrameReader.h"

namespace kvl {

// BTS frames: "ZS" take and "ZR" query, each ended by CR.
const FrameSyntax& BtsFrames();

}  // namespace kvl
