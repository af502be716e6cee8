#pragma once

#include "FrameReader.h"

namespace kvl {

// Evertz/Quartz frames: ".S" take and ".I" query, each ended by CR.
const FrameFormat& QuartzFrames();

}  // namespace kvl
