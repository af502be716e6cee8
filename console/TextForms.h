#pragma once

#include <QString>

#include "ByteString.h"

namespace kvl {

// The code page 437 glyph form of a frame, as the Transmit and Receive panels show it.
QString GlyphText(const ByteString& bytes);

// The HexDump of a frame as display text.
QString HexDumpText(const ByteString& bytes);

// A label as it enters the record: one byte per character. The label boxes only accept
// Latin-1 characters, so nothing is lost.
std::string LabelBytes(const QString& label);

}  // namespace kvl
