#pragma once

#include "FrameReader.h"

namespace kvl {

// Evertz/Quartz frames: ".S" take and ".I" query, each ended by CR.
const FrameSyntax& QuartzFrames();

}  // namespace kvl
