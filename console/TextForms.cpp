/*
 * Converts frame bytes to QString: glyphs as UTF-32 with an explicit length, the hex dump as
 * UTF-8.
 */
#include "TextForms.h"

#include "Glyphs.h"
#include "HexDump.h"

namespace kvl {

QString GlyphText(const ByteString& bytes) {
    const std::u32string glyphs = Cp437Text(bytes);
    return QString::fromUcs4(glyphs.data(), static_cast<qsizetype>(glyphs.size()));
}

QString HexDumpText(const ByteString& bytes) {
    return QString::fromStdString(HexDump(bytes));
}

}  // namespace kvl
