#pragma once

#include <QObject>
#include <QString>

#include <initializer_list>

#include "ByteString.h"

class QLabel;
class QWidget;

namespace kvl {

// One frame shown two ways, as code page 437 glyphs and as a hex dump, in a pair of labels
// of fixed size. The text stays selectable and copyable. When either label cannot show all
// of its text, the mark beside them appears, and the whole frame, both forms and its length,
// is in the tool tip of the labels and of the mark. A frame longer than kWholeFrameLimit
// (a flood of received bytes) shows only its newest bytes that fit, after the cut mark, and
// its newest bytes in the tool tip: laying out a megabyte in a word-wrapped label would
// hold the window for seconds.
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

    static constexpr std::size_t kWholeFrameLimit = 4096;
    static constexpr std::size_t kNewestInToolTip = 256;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setClipped(bool clipped, const QString& toolTip);

    QLabel* glyphs_;
    QLabel* hex_;
    QLabel* mark_;
    bool clipped_ = false;
};

// Leaves the foot of a word-wrapped label that cannot hold a whole line out of its room, so
// that a row of text is drawn whole or not at all (the Receive dump reaches under the Clear
// and Get buttons, where a cut row would peek out).
void HoldWholeLines(QLabel& label);
// Leaves out of the label the parts that the given siblings, lying over it, cover: showing or
// hiding it then repaints only what shows of it. The Receive cut mark's foot lies under the
// received-text box; without this each Clear after a flood, which hides the mark, repainted
// the box, which lays out all of its text (32 KiB) to draw a strip of it one pixel high.
void PaintOnlyWhatShows(QLabel& label, std::initializer_list<const QWidget*> over);
// True when the label, at its present size and font, cannot show all of its text.
bool LabelCutsText(const QLabel& label);
// True when the label, at its present size and font, could show all of the text.
bool TextFitsLabel(const QLabel& label, const QString& text);

// The mark that leads a panel's text when older bytes before it are not shown.
inline const QString kCutMark = QStringLiteral("\u2026");

// The text of the newest bytes that fit in the label as it is sized, in the form `format`
// gives them, led by the cut mark. Only a few lines of bytes are ever formatted and laid
// out, so a megabyte costs no more than a short answer.
QString NewestThatFit(const QLabel& label, const ByteString& bytes,
                      QString (*format)(const ByteString&));

}  // namespace kvl
