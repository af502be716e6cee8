#pragma once

#include <QString>

#include "ByteString.h"
#include "TextBytes.h"  // LabelBytes

namespace kvl {

// The code page 437 glyph form of a frame, as the Transmit and Receive panels show it.
QString GlyphText(const ByteString& bytes);

// The HexDump of a frame as display text.
QString HexDumpText(const ByteString& bytes);

}  // namespace kvl
