#pragma once

#include <QProxyStyle>

namespace kvl {

// The window's look: Qt's Fusion style. Fusion draws a group box's frame from a bitmap in Qt's
// own resources, and loading it through QPixmap first asks every image-format plug-in
// whether it reads the file, which at the first paint loads the SVG, JPEG, GIF and ICO
// plug-ins and Qt Svg with them. This style reads that bitmap as the PNG it is and draws the
// frame the same way; everything else is Fusion's own.
class WindowStyle : public QProxyStyle {
  public:
    WindowStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

  private:
    QPixmap groupBoxFrame_;
};

}  // namespace kvl
