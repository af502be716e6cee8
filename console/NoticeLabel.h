#pragma once

#include <QLabel>

namespace kvl {

// The notice on the status line. A text wider than the line is cut with "…" at its end and
// shown whole in the tool tip, so nothing is lost at the window's edge.
class NoticeLabel : public QLabel {
    Q_OBJECT

  public:
    explicit NoticeLabel(QWidget* parent = nullptr);

    const QString& fullText() const { return fullText_; }
    QSize minimumSizeHint() const override;

  public slots:
    void setFullText(const QString& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();

    QString fullText_;
};

}  // namespace kvl
