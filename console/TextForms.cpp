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

std::string LabelBytes(const QString& label) {
    const QByteArray latin1 = label.toLatin1();
    return std::string(latin1.constData(), static_cast<std::size_t>(latin1.size()));
}

}  // namespace kvl
