#pragma once

#include <QPushButton>

namespace kvl {

// A push button whose caption wraps onto several lines when the button is too narrow for
// it, as "UnLock / UnProtect Destination" must. The caption text itself stays one line.
class WrapButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kvl
