#pragma once

#include <QValidator>

namespace kvl {

// Admits only characters that go on the line as one byte each: printable Latin-1. Control
// characters and anything beyond Latin-1 (which would need several bytes and change a
// field's width or a checksum) cannot enter a label box, typed or pasted.
class LabelValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

}  // namespace kvl
