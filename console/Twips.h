#pragma once

#include <QRect>

namespace kvl {

// A control's place as the layout table gives it: left, top, width and height in twips
// (1/1440 inch), relative to the containing frame or to the window's client area.
struct Place {
    int left;
    int top;
    int width;
    int height;
};

// Converts twips to pixels at the screen's logical resolution: 15 twips a pixel at 96 DPI.
class TwipScale {
  public:
    explicit TwipScale(double logicalDpi) : pixelsPerTwip_(logicalDpi / 1440.0) {}

    int px(int twips) const { return static_cast<int>(twips * pixelsPerTwip_ + 0.5); }
    QRect rect(const Place& p) const { return {px(p.left), px(p.top), px(p.width), px(p.height)}; }

  private:
    double pixelsPerTwip_;
};

}  // namespace kvl
