#include "NoticeLabel.h"

#include <QFontMetrics>

namespace kvl {

NoticeLabel::NoticeLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);  // a notice may quote a device path or a label with "<"
    setAutoFillBackground(true);   // covers the status bar's own drawing of the message
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize NoticeLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void NoticeLabel::setFullText(const QString& text) {
    fullText_ = text;
    elide();
}

void NoticeLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void NoticeLabel::elide() {
    const QString shown =
        fontMetrics().elidedText(fullText_, Qt::ElideRight, contentsRect().width());
    setText(shown);
    setToolTip(shown == fullText_ ? QString() : fullText_);
}

}  // namespace kvl
