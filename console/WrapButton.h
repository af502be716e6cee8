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

// A router command button (Take, Lock, Unlock, Query): a mouse click reaches its handler, and
// the frame the wire, before the button repaints. Qt repaints a pressed or released button at
// once, and in the window that repaint goes through the group boxes around it; here it waits
// for the next turn of the event loop, a fraction of a millisecond, and looks the same.
class CommandButton : public WrapButton {
  public:
    using WrapButton::WrapButton;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace kvl
