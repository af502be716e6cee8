#include "LabelValidator.h"

namespace kvl {

bool LabelValidator::isLabelCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF);
}

QValidator::State LabelValidator::validate(QString& input, int&) const {
    for (QChar c : input) {
        if (!isLabelCharacter(c)) return Invalid;
    }
    return Acceptable;
}

}  // namespace kvl
