#include "WindowStyle.h"

#include <qdrawutil.h>
#include <QGroupBox>
#include <QStyleFactory>
#include <QStyleOption>

#include "WindowIcon.h"

namespace kvl {

namespace {

const QString kGroupBoxFrame =
    QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");
// Fusion's space between a group box's top edge (or its title) and the frame.
constexpr int kGroupBoxTopMargin = 3;
// The bitmap's corners, kept whole while its edges stretch.
constexpr QMargins kGroupBoxCorners(6, 6, 6, 6);

}  // namespace

WindowStyle::WindowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    groupBoxFrame_ = QPixmap::fromImage(ResourcePng(kGroupBoxFrame));
}

void WindowStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
    // Without the bitmap (another Qt may keep it elsewhere), Fusion draws the frame itself.
    if (element != PE_FrameGroupBox || groupBoxFrame_.isNull()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The frame starts below the title, or just below the top edge of a box with neither a
    // title nor a check box.
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    const bool bare = box && !box->isCheckable() && box->title().isEmpty();
    const int top =
        bare ? kGroupBoxTopMargin
             : qMax(pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height()) +
                   kGroupBoxTopMargin;
    qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0), kGroupBoxCorners,
                      groupBoxFrame_);
}

}  // namespace kvl
