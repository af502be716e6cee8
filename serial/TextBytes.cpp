/*
 * Makes Latin-1 bytes of a QString, and a quoted, one-line form of it for messages.
 */
#include "TextBytes.h"

namespace kvl {

std::string LabelBytes(const QString& label) {
    const QByteArray latin1 = label.toLatin1();
    return std::string(latin1.constData(), static_cast<std::size_t>(latin1.size()));
}

QString Quoted(const QString& value) {
    QString shown;
    for (QChar c : value) {
        const char16_t u = c.unicode();
        // Covers the C0 controls, DEL and the C1 range; a newline (10) comes out as \x0a.
        if (u < 0x20 || (u >= 0x7F && u < 0xA0)) {
            shown += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

}  // namespace kvl
