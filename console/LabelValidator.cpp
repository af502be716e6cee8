/*
 * Refuses input at the first character IsLabelCharacter rejects; empty text is Acceptable.
 */
#include "LabelValidator.h"

#include "CommandRecord.h"

namespace kvl {

QValidator::State LabelValidator::validate(QString& input, int&) const {
    for (QChar c : input) {
        if (!IsLabelCharacter(c.unicode())) return Invalid;
    }
    return Acceptable;
}

}  // namespace kvl
