#pragma once

#include <QObject>
#include <QString>

#include "ByteString.h"

class QLabel;

namespace kvl {

// One frame shown two ways, as code page 437 glyphs and as a hex dump, in a pair of labels
// of fixed size. The text stays selectable and copyable. When either label cannot show all
// of its text, the mark beside them appears, and the whole frame, both forms and its length,
// is in the tool tip of the labels and of the mark.
class FramePanel : public QObject {
    Q_OBJECT

  public:
    FramePanel(QLabel* glyphs, QLabel* hex, QLabel* mark, QObject* parent = nullptr);

    void show(const ByteString& frame);
    void clear();

    // True while the labels cannot show the whole frame.
    bool clipped() const { return clipped_; }

    // The tool tip text for a frame: its length, the glyph form and the hex dump.
    static QString WholeFrameText(const ByteString& frame);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setClipped(bool clipped, const QString& toolTip);

    QLabel* glyphs_;
    QLabel* hex_;
    QLabel* mark_;
    bool clipped_ = false;
};

// True when the label, at its present size and font, cannot show all of its text.
bool LabelCutsText(const QLabel& label);

}  // namespace kvl
