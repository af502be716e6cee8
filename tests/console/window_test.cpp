// The window as the operator finds it and drives it, on the offscreen platform.
#include <QGroupBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <link.h>

#include <string>
#include <vector>

#include "WindowFixture.h"

namespace kvl::test {
namespace {

// Types text as key events, one character each, as a keyboard with any layout would.
void TypeText(QWidget* target, const QString& text) {
    for (QChar c : text) {
        // The key code is unknown on purpose: the target can go only by the text the event
        // carries. sendEvent() delivers at once and takes no ownership, so events on the stack
        // will do.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
}

int Px(int twips) {
    // A twip is 1/1440 inch, and adding 0.5 before the cast rounds a positive value to the nearest
    // pixel. At 96 dots per inch 8715 twips give 581 pixels, and 500 give 33.3, which becomes 33.
    // Taking the density from the screen keeps the expected sizes right on other screens.
    return static_cast<int>(
        twips * QGuiApplication::primaryScreen()->logicalDotsPerInchX() / 1440.0 + 0.5);
}

TEST_F(WindowTest, OpensWithCaptionWidthAndIcon) {
    EXPECT_EQ(window->windowTitle(), "Karvell (KVL) Router Protocol Test Program");
    EXPECT_EQ(window->width(), Px(8715));
    EXPECT_FALSE(window->windowIcon().isNull());
    // An icon can be non-null and still yield no picture, so a pixmap is asked for as well, which
    // makes the image data be decoded.
    EXPECT_FALSE(window->windowIcon().pixmap(32, 32).isNull())
        << "the compiled-in icon did not load";
}

// Every shared object in the process.
std::vector<std::string> LoadedObjects() {
    std::vector<std::string> names;
    // The callback has to be a plain function pointer, so the lambda captures nothing and gets the
    // vector through the data argument. Returning 0 goes on to the next object; any other value
    // would end the walk. The name is copied into a std::string, and the main program usually
    // reports an empty one, which matches neither search below.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

TEST_F(WindowTest, FirstPaintLoadsNoImagePlugIn) {
    // Each plug-in Qt probes for a bitmap costs start-up time and memory; the window's own
    // bitmaps (its icon, the group-box frames) are PNGs that need none of them.
    window->show();
    // grab() renders the whole window, so images needed for painting have been loaded by the time
    // the objects are listed. The list is that of the process, not of this window: a plug-in
    // brought in earlier by something else would show up as well.
    ASSERT_FALSE(window->grab().isNull());
    for (const std::string& name : LoadedObjects()) {
        EXPECT_EQ(name.find("/imageformats/"), std::string::npos) << name;
        EXPECT_EQ(name.find("libQt6Svg"), std::string::npos) << name;
    }
}

TEST_F(WindowTest, StartsWithTheDefaults) {
    expectDesignedChoices();
    for (const char* empty : {"lblPort", "lblTX", "lblTXHex", "lblRX", "lblRXHex"}) {
        EXPECT_TRUE(label(empty)->text().isEmpty()) << empty;
    }
    for (const char* empty : {"txtRX", "txtSRC", "txtDES"}) {
        EXPECT_TRUE(edit(empty)->text().isEmpty()) << empty;
    }
    // No port tick has run yet, so Take is enabled and lblPort is blank. The first timePortTick()
    // changes both, as PortTickFollowsThePortState checks.
    for (const char* on : {"cmdTake", "cmdPort", "Command1"}) {
        EXPECT_TRUE(button(on)->isEnabled()) << on;
    }
    for (const char* off :
         {"cmdLock", "cmdUnlock", "cmdQuery", "cmdGet", "cmdClear", "cmdDecode"}) {
        EXPECT_FALSE(button(off)->isEnabled()) << off;
    }
    EXPECT_FALSE(check("chkAuto")->isEnabled());
    EXPECT_FALSE(check("chkAuto")->isChecked());
    EXPECT_TRUE(window->received().empty());
}

TEST_F(WindowTest, ListsHoldTheirEntries) {
    for (const char* name : {"cmbSRC", "cmbDES"}) {
        QComboBox* numbers = list(name);
        // Entry i holds the number i + 1, padded with zeros to four digits, so index 9 is "0010"
        // and index 1023 is "1024". Other tests choose sources and destinations by index and rely
        // on this. The count is asserted first so that the indexes below exist.
        ASSERT_EQ(numbers->count(), 1024) << name;
        EXPECT_EQ(numbers->itemText(0), "0001");
        EXPECT_EQ(numbers->itemText(9), "0010");
        EXPECT_EQ(numbers->itemText(99), "0100");
        EXPECT_EQ(numbers->itemText(999), "1000");
        EXPECT_EQ(numbers->itemText(1023), "1024");
        EXPECT_FALSE(numbers->isEditable());
    }
    QComboBox* ports = list("cmbPort");
    // The 72 numbered ports come first, at index number minus 1, then two named entries at 72 and
    // 73, which makes 74. The window here has no extra devices listed; one that is present would
    // change the count.
    ASSERT_EQ(ports->count(), 74);
    for (int i = 0; i < 72; ++i) EXPECT_EQ(ports->itemText(i), QString::number(i + 1));
    EXPECT_EQ(ports->itemText(72), QString::fromUtf8("Port\u2026"));
    EXPECT_EQ(ports->itemText(73), "Simulated router");
    EXPECT_EQ(ports->itemData(1, Qt::ToolTipRole).toString(), deviceFor(2));

    const QStringList rates = {"300",   "600",   "1200",  "2400",  "4800",  "9600",
                               "14400", "19200", "38400", "57600", "115200"};
    ASSERT_EQ(list("cmbRate")->count(), rates.size());
    for (int i = 0; i < rates.size(); ++i) EXPECT_EQ(list("cmbRate")->itemText(i), rates[i]);
    EXPECT_EQ(list("cmbParity")->itemText(2), "Even");
    EXPECT_EQ(list("cmbStop")->itemText(1), "1.5");
}

TEST_F(WindowTest, ProtocolBoxesCarryTheirCaptionsAndTips) {
    const QStringList captions = {
        "Leitch",   "Image",         "Utah",      "Pro-Bell",       "Sony",
        "KVL",      "GVG-7000",      "BTS",       "Pesa (4 Level)", "Pesa (6 Level)",
        "ESBus",    "NVision",       "VideoQuip", "Evertz/Quartz",  "Tekron",
        "GVG-7000", "ProBel Matrix", "Ross NK"};
    // Protocol ids start at 1 and the captions at 0, hence id - 1. Boxes 2 and 6 are shown but
    // disabled.
    for (int id = 1; id <= 18; ++id) {
        EXPECT_EQ(protocolBox(id)->text(), captions[id - 1]) << id;
        EXPECT_EQ(protocolBox(id)->isEnabled(), id != 2 && id != 6) << id;
    }
    // Boxes 7 and 16 carry the same caption, "GVG-7000", so the tool tip is all the operator has
    // to tell them apart.
    EXPECT_EQ(protocolBox(7)->toolTip(), "GVG 7000 by Name");
    EXPECT_EQ(protocolBox(16)->toolTip(), "GVG 7000 by Number");
    // Three columns of six: box 13 heads the third column, box 14 is the wider one.
    EXPECT_EQ(protocolBox(13)->geometry(), QRect(Px(2610), Px(210), Px(1335), Px(255)));
    EXPECT_EQ(protocolBox(14)->width(), Px(1365));
    // Box 6 is the foot of the first column. Starting from 210, the top of box 13 at the head of
    // its column, five rows of 270 twips lead to 1560.
    EXPECT_EQ(protocolBox(6)->geometry().topLeft(), QPoint(Px(120), Px(1560)));
}

TEST_F(WindowTest, ControlsStandWhereTheLayoutPutsThem) {
    // Positions and sizes are in twips and relative to the parent widget, as geometry() reports
    // them, so a control moved to another frame needs new numbers even if it looks unmoved. Px()
    // rounds each value by itself, so the expected size is not the difference of two rounded
    // edges.
    struct Expected {
        const char* name;
        int left, top, width, height;
    };
    const Expected places[] = {
        {"Frame2", 4290, 90, 4185, 2415},  {"cmbPort", 180, 240, 735, 315},
        {"lblPort", 180, 240, 1725, 315},  {"lblTX", 120, 180, 7335, 345},
        {"txtRX", 3810, 1020, 3855, 285},  {"cmdUnlock", 90, 2040, 1635, 585},
        {"Grid", 240, 300, 4215, 1095},    {"Frame10", 210, 8790, 8265, 2055},
        {"chkLevel5", 210, 570, 435, 195}, {"chkMatrix2", 1980, 180, 705, 195},
    };
    for (const auto& p : places) {
        // findChild() gives null for an unknown name, and the assertion then ends the test before
        // the pointer is used.
        auto* w = window->findChild<QWidget*>(p.name);
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(), QRect(Px(p.left), Px(p.top), Px(p.width), Px(p.height))) << p.name;
    }
    EXPECT_EQ(window->findChild<QWidget*>("cmdTake")->parentWidget()->objectName(), "Frame8");
    EXPECT_EQ(find<QGroupBox>("Frame3")->title(), "Data ");
    EXPECT_EQ(find<QGroupBox>("Frame10")->title(), "Router Responces");
}

// Every caption must be readable in full: nothing clipped by its control.
TEST_F(WindowTest, CaptionsFitTheirControls) {
    for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
        QStyleOptionButton option;
        option.initFrom(box);
        // A check box spends part of its width on the indicator and the gap after it, and the
        // caption gets what is left. Both come from the style, so the check follows whatever style
        // is in use.
        const int indicator =
            box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) +
            box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box);
        const int textWidth = box->fontMetrics().horizontalAdvance(box->text());
        EXPECT_LE(indicator + textWidth, box->width()) << box->text().toStdString();
        // The font's line height may exceed the box by two pixels at most.
        EXPECT_LE(box->fontMetrics().height(), box->height() + 2) << box->text().toStdString();
    }
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        // The margins keep the text off the button's edges. Captions may wrap, so the measured
        // rectangle grows downwards with each line, or sideways for a word too long, and then no
        // longer lies within the room.
        const QRect room = b->rect().adjusted(4, 2, -4, -2);
        const QRect needed =
            b->fontMetrics().boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, b->text());
        EXPECT_TRUE(room.contains(needed)) << b->text().toStdString();
    }
    for (QGroupBox* frame : window->findChildren<QGroupBox*>()) {
        EXPECT_LT(frame->fontMetrics().horizontalAdvance(frame->title()), frame->width() - 12)
            << frame->title().toStdString();
    }
}

TEST_F(WindowTest, GridShowsItsHeadings) {
    const QStringList headings = {"Levels", "Source Label", "Physical Input", "Locked"};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(grid()->textMatrix(0, column), headings[column]);
    }
    // Row 0 holds the headings and column 0 the level numbers, so level k stands in row k. The
    // three other columns are empty until a reply is decoded.
    for (int row = 1; row <= 8; ++row) {
        EXPECT_EQ(grid()->textMatrix(row, 0), QString::number(row));
        for (int column = 1; column < 4; ++column)
            EXPECT_TRUE(grid()->textMatrix(row, column).isEmpty());
    }
    EXPECT_EQ(grid()->columnWidth(0), Px(500));
    EXPECT_EQ(grid()->columnWidth(1), Px(1200));
    EXPECT_EQ(grid()->columnWidth(3), Px(1000));
}

TEST_F(WindowTest, MouseLeavesExactlyOneProtocolChecked) {
    chooseProtocol(ProtocolId::ProBell);
    EXPECT_EQ(window->protocolId(), ProtocolId::ProBell);
    EXPECT_FALSE(protocolBox(1)->isChecked());
    chooseProtocol(ProtocolId::ProBell);  // clicking the selected box keeps it selected
    EXPECT_TRUE(protocolBox(4)->isChecked());

    // Box 7 is checked first so that the click on box 16 has something to clear.
    chooseProtocol(ProtocolId::GvgByName);
    QTest::mouseClick(protocolBox(16), Qt::RightButton);  // any button selects
    EXPECT_TRUE(protocolBox(16)->isChecked());
    EXPECT_FALSE(protocolBox(7)->isChecked());
    int checked = 0;
    // isChecked() counts as 0 or 1, so the sum is the number of checked boxes. One means that no
    // other box was left on by the clicks above.
    for (int id = 1; id <= 18; ++id) checked += protocolBox(id)->isChecked();
    EXPECT_EQ(checked, 1);

    // A click on a disabled box must do nothing at all: it neither checks that box nor clears box
    // 16, which is still the protocol at the end.
    chooseProtocol(ProtocolId::Image);  // disabled boxes take no clicks
    chooseProtocol(ProtocolId::Kvl);
    EXPECT_FALSE(protocolBox(2)->isChecked());
    EXPECT_FALSE(protocolBox(6)->isChecked());
    EXPECT_EQ(window->protocolId(), ProtocolId::GvgByNumber);
}

TEST_F(WindowTest, KeyboardTogglesOnlyTheFocusedBox) {
    // Box 1 is checked from the start. Space on box 9 leaves 1 and 9 checked, and the lower one,
    // Leitch, counts. Space on box 1 then leaves only 9, Pesa4, and a second Space on box 9 leaves
    // none, so the protocol becomes None. Only the keyboard can reach that state, as a mouse click
    // leaves one box checked.
    protocolBox(9)->setFocus();
    QTest::keyClick(protocolBox(9), Qt::Key_Space);
    EXPECT_TRUE(protocolBox(9)->isChecked());
    EXPECT_TRUE(protocolBox(1)->isChecked()) << "the keyboard must not clear the other boxes";
    EXPECT_EQ(window->protocolId(), ProtocolId::Leitch) << "the lowest checked box is the protocol";

    protocolBox(1)->setFocus();
    QTest::keyClick(protocolBox(1), Qt::Key_Space);
    EXPECT_EQ(window->protocolId(), ProtocolId::Pesa4);
    QTest::keyClick(protocolBox(9), Qt::Key_Space);
    EXPECT_EQ(window->protocolId(), ProtocolId::None);
}

TEST_F(WindowTest, RecordCapturesTheControls) {
    setLevels("11100000");
    list("cmbSRC")->setCurrentIndex(4);
    list("cmbDES")->setCurrentIndex(11);
    QTest::keyClicks(edit("txtSRC"), "CAM1");
    QTest::keyClicks(edit("txtDES"), "MON2");
    // The record is 35 characters: the operation letter and a blank, eight levels from position 2,
    // the source at 10, the destination at 14, the source label at 18, the destination label at 26
    // and one more character at 34. Index 4 gives source 0005 and index 11 gives destination 0012.
    // Labels are padded with blanks.
    EXPECT_EQ(window->buildRecord(Operation::Take).text(), "C 1110000000050012CAM1    MON2     ");
    EXPECT_EQ(window->buildRecord(Operation::Query).text()[0], 'S');

    edit("txtSRC")->clear();
    // Blanks around a label are dropped and those inside it kept: "  AB CD  " becomes "AB CD" and
    // three blanks of padding. Of the eleven letters typed next, the box takes nine and the
    // label's eight positions show the first eight.
    QTest::keyClicks(edit("txtSRC"), "  AB CD  ");
    edit("txtDES")->clear();
    QTest::keyClicks(edit("txtDES"), "ABCDEFGHIJK");
    EXPECT_EQ(edit("txtDES")->text(), "ABCDEFGHI") << "a label box holds 9 characters";
    const std::string record = window->buildRecord(Operation::Lock).text();
    EXPECT_EQ(record.substr(18, 8), "AB CD   ");
    EXPECT_EQ(record.substr(26, 8), "ABCDEFGH");
    EXPECT_EQ(record.size(), 35u);
}

// A label reaches the frame one byte per character: nothing that would need several bytes,
// nor a control character, can enter a label box.
TEST_F(WindowTest, LabelBoxesAdmitOnlySingleByteCharacters) {
    QLineEdit* source = edit("txtSRC");
    // The e acute is below U+0100 and fits one byte. The euro sign and the Chinese character lie
    // above that, and the tab and U+0001 are control characters, so typing drops these four one by
    // one.
    TypeText(source, QString::fromUtf8("Caf\u00e9\u20ac\u4e2d\t\u0001"));
    EXPECT_EQ(source->text(), QString::fromUtf8("Caf\u00e9"));
    source->clear();
    source->insert(QString::fromUtf8("A\u20acB"));  // a paste with a wide character is refused
    // Inserted text is judged as a whole, unlike typed characters: the result is empty, not "AB".
    EXPECT_EQ(source->text(), "");
    source->insert(QString::fromUtf8("\u00c9T\u00c9"));
    const std::string record = window->buildRecord(Operation::Take).text();
    EXPECT_EQ(record.size(), 35u);
    // U+00C9 becomes the single byte 0xC9. The escape \xC9 ends before T because T is no
    // hexadecimal digit; a digit or a letter from A to F there would be read as part of it, and
    // the literal would have to be split.
    EXPECT_EQ(record.substr(18, 8), std::string("\xC9T\xC9     "));
}

TEST_F(WindowTest, TakeWithoutAnOpenPortSendsNothingAndSaysWhy) {
    // No port tick has run, so Take is still enabled although the port is closed. The click must
    // therefore be turned down by the window itself, leaving both sent-frame labels blank.
    click("cmdTake");
    EXPECT_TRUE(label("lblTX")->text().isEmpty());
    EXPECT_TRUE(label("lblTXHex")->text().isEmpty());
    EXPECT_TRUE(statusLine().startsWith("Take not sent.")) << statusLine().toStdString();
    EXPECT_TRUE(statusLine().contains("is not open")) << statusLine().toStdString();
}

TEST_F(WindowTest, NoProtocolSendsNothingAndSaysSo) {
    // The box is cleared from the keyboard, since a mouse click would leave it checked. The port
    // is closed here too, yet the notice speaks of the protocol: that reason comes first.
    protocolBox(1)->setFocus();
    QTest::keyClick(protocolBox(1), Qt::Key_Space);
    ASSERT_EQ(window->protocolId(), ProtocolId::None);
    click("cmdTake");
    EXPECT_EQ(statusLine(), "Take not sent. No protocol box is checked.");
    EXPECT_TRUE(label("lblTX")->text().isEmpty());
}

TEST_F(WindowTest, PortTickFollowsThePortState) {
    const char* controlled[] = {"cmdTake", "cmdLock",  "cmdUnlock", "cmdQuery",
                                "cmdGet",  "cmdClear", "cmdDecode"};
    // The tick is called directly, so the test waits for no timer. It turns off Take, which was
    // enabled at start, but leaves the port's own controls on, or a closed port could not be set
    // up and opened.
    window->timePortTick();
    EXPECT_EQ(label("lblPort")->text(), "Closed");
    for (const char* name : controlled) EXPECT_FALSE(button(name)->isEnabled()) << name;
    EXPECT_FALSE(check("chkAuto")->isEnabled());
    EXPECT_TRUE(button("Command1")->isEnabled());
    EXPECT_TRUE(button("cmdPort")->isEnabled());
    EXPECT_TRUE(list("cmbRate")->isEnabled());
}

// Auto Take steps only on an open port, so these run over a line.
using AutoTakeTest = LineTest;

// Every control the Tab key reaches is wholly in view once it has the focus.
void ExpectTabShowsEveryControl(frmRTR& window, QCheckBox* first) {
    first->setFocus(Qt::TabFocusReason);
    // Tab goes round the focus chain without an end, so the number of presses is fixed. It must
    // stay at least as large as the number of Tab stops, or the last controls go unvisited.
    for (int presses = 0; presses < 60; ++presses) {
        QWidget* focused = QApplication::focusWidget();
        // A failed assertion returns from this helper only, and the calling test goes on. That
        // form of assertion also requires the helper to return void.
        ASSERT_NE(focused, nullptr);
        // The visible region leaves out whatever the scroll area clips, so its bounds equal the
        // control's rectangle only when no edge is cut off.
        EXPECT_EQ(focused->visibleRegion().boundingRect(), focused->rect())
            << focused->objectName().toStdString() << " has the focus out of view";
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // The status bar's corner is mapped into the window's coordinates so that it can be compared
    // with the window's own rectangle.
    const QRect statusLine(window.statusBar()->mapTo(&window, QPoint(0, 0)),
                           window.statusBar()->size());
    EXPECT_TRUE(window.statusBar()->isVisible());
    EXPECT_TRUE(window.rect().contains(statusLine)) << "the status line is cut off";
}

// The designed layout in a window the screen cannot hold: it scrolls inside the window, the
// status line stays at the window's foot, and the keyboard brings every control into view.
TEST_F(WindowTest, AWindowSmallerThanTheLayoutScrollsItAndKeepsTheStatusLine) {
    const QSize designed = window->size();
    auto* scroller = window->findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr) << "the layout is not in a scroll area";
    QApplication::processEvents();  // the window as it first paints
    EXPECT_FALSE(scroller->verticalScrollBar()->isVisible()) << "at the designed size";
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible()) << "at the designed size";
    EXPECT_EQ(scroller->viewport()->size(), QSize(Px(8715), Px(11010)));

    window->resize(designed.width(), 480);  // as a window manager fits it to a small screen
    // Layout and scroll bars follow a resize through posted events, so these have to be handled
    // before anything is measured.
    QApplication::processEvents();
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
    ExpectTabShowsEveryControl(*window, protocolBox(1));

    window->resize(designed);
    QApplication::processEvents();
    EXPECT_FALSE(scroller->verticalScrollBar()->isVisible()) << "back at the designed size";
}

// Start-up fits the window to the screen's free area, its title bar and borders included,
// and leaves it as designed where the screen holds it.
TEST_F(WindowTest, StartUpFitsTheWindowToASmallScreenOnly) {
    const QSize designed = window->size();
    // Left, top, right, bottom: the space the title bar and borders would take. They are passed
    // in, so the result does not hang on the windowing system's own frame.
    const QMargins frame(1, 24, 1, 1);
    window->fitOnScreen(QRect(0, 0, 1600, 1200), frame);
    EXPECT_EQ(window->size(), designed);

    const QRect laptop(0, 0, 1366, 740);  // 1366 by 768 less a panel
    window->fitOnScreen(laptop, frame);
    QApplication::processEvents();
    // 740 less 24 and 1 leaves 715 pixels. At 96 dots per inch the layout alone is 734 high, so it
    // has to scroll.
    EXPECT_EQ(window->height(), laptop.height() - frame.top() - frame.bottom());
    EXPECT_LE(window->width() + frame.left() + frame.right(), laptop.width());
    EXPECT_TRUE(laptop.contains(window->frameGeometry()));
    auto* scroller = window->findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr);
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible())
        << "the window widens by the scroll bar";
    ExpectTabShowsEveryControl(*window, protocolBox(1));
}

TEST_F(AutoTakeTest, StepsTheSourceAndWraps) {
    openPort();
    QCheckBox* autoTake = check("chkAuto");
    autoTake->setChecked(true);
    QComboBox* source = list("cmbSRC");
    struct Step {
        int from, to;
    };
    // These are list indexes, one below the source number. The source goes back to the first entry
    // from two places: index 64, which is source 65, and the last index, 1023. Index 99 moves on
    // to 100, so 64 is a single turning point and not an upper limit.
    for (const Step& s :
         {Step{63, 64}, Step{64, 0}, Step{99, 100}, Step{1022, 1023}, Step{1023, 0}}) {
        source->setCurrentIndex(s.from);
        // The step is called directly, and the loop never turns the event loop itself, so each
        // result comes from one call rather than from a timer.
        window->timeAutoTick();
        EXPECT_EQ(source->currentIndex(), s.to) << "from index " << s.from;
    }
    autoTake->setChecked(false);
    source->setCurrentIndex(5);
    window->timeAutoTick();
    EXPECT_EQ(source->currentIndex(), 5) << "an unchecked Auto Take does nothing";
}

}  // namespace
}  // namespace kvl::test
