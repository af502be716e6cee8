#pragma once

#include "FrameReader.h"

namespace kvl {

// Utah frames: the SOH take and the ESC "L" query, each ended by CR.
const FrameSyntax& UtahFrames();

}  // namespace kvl
