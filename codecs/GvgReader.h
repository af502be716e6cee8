#pragma once

#include "FrameReader.h"

namespace kvl {

// GVG-7000 frames: SOH "N0", command, two HT-led fields, checksum, EOT. Takes by name
// and by number, protect, unprotect and query are all read, whichever box is checked.
const FrameSyntax& GvgFrames();

}  // namespace kvl
