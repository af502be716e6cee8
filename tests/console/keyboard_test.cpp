// The window from the keyboard: shortcuts, Tab order, Enter in a label box, visible focus.
#include <QAbstractButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "LineLogWindow.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

// Drives the main window with simulated key events and checks what an operator would notice: which
// button was clicked, where the focus went, what reached the router and how a control is drawn.
// The fixture opens the port and makes the window active before a test body runs, because Qt gives
// focus and window shortcuts to the active window. The shortcut and editing-key tests send keys to
// the window's handle, so Qt decides who gets them, while the Tab and Enter tests send them
// straight to a widget.
class KeyboardTest : public LineTest {
  protected:
    // The base runs first because the lines after it use the window. A failed assertion here makes
    // GoogleTest skip the test body, so no test presses keys in an inactive window.
    void SetUp() override {
        LineTest::SetUp();
        openPort();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    QWidget* control(const char* name) const { return find<QWidget>(QLatin1String(name)); }
};

TEST_F(KeyboardTest, EveryButtonHasAShortcutNamedInItsToolTip) {
    struct Case {
        const char* name;
        QKeyCombination keys;
    };
    const Case cases[] = {
        {"cmdPort", Qt::ALT | Qt::Key_A},
        {"cmdTake", Qt::ALT | Qt::Key_T},
        {"chkAuto", Qt::ALT | Qt::SHIFT | Qt::Key_T},
        {"cmdLock", Qt::ALT | Qt::Key_L},
        {"cmdUnlock", Qt::ALT | Qt::SHIFT | Qt::Key_L},
        {"cmdQuery", Qt::ALT | Qt::Key_Q},
        {"cmdGet", Qt::ALT | Qt::Key_G},
        {"cmdClear", Qt::ALT | Qt::Key_C},
        {"cmdDecode", Qt::ALT | Qt::Key_D},
        {"Command1", Qt::ALT | Qt::Key_K},
        {"cmdLineLog", Qt::CTRL | Qt::Key_L},
        {"cmdCrosspoints", Qt::CTRL | Qt::Key_M},
        {"cmdAbout", Qt::Key_F1},
        {"cmdTap", Qt::CTRL | Qt::Key_T},
    };
    int buttons = 0;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->window() != window.get()) continue;  // the Line Log's and the Tap's own buttons
        if (qobject_cast<QPushButton*>(b) || qobject_cast<QToolButton*>(b)) ++buttons;
    }
    EXPECT_EQ(buttons, 13) << "a button without a row in this table";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* b = find<QAbstractButton>(QLatin1String(c.name));
        const QString keyText = QKeySequence(c.keys).toString(QKeySequence::NativeText);
        EXPECT_EQ(b->shortcut(), QKeySequence(c.keys));
        EXPECT_TRUE(b->toolTip().endsWith("(" + keyText + ")")) << b->toolTip().toStdString();
        QSignalSpy clicked(b, &QAbstractButton::clicked);
        QTest::keyClick(window->windowHandle(), c.keys.key(), c.keys.keyboardModifiers());
        // A shortcut presses the button visibly: the click comes a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 3000))
            << keyText.toStdString();
        if (b->isCheckable()) b->setChecked(false);  // Auto Take off again
        // A window the shortcut opened (the About box, the Line Log, the crosspoint view)
        // closes again, so that the next shortcut goes to the main window.
        for (QWidget* shown : QApplication::topLevelWidgets()) {
            if (shown != window.get() && shown->isVisible()) shown->close();
        }
        QApplication::setActiveWindow(window.get());
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window->windowHandle()));
    }
}

TEST_F(KeyboardTest, TabGoesFromTopLeftToBottomRight) {
    QStringList expected;
    for (int id = 1; id <= 18; ++id) {
        if (id != 2 && id != 6) expected << QStringLiteral("chkPro%1").arg(id);  // 2, 6 disabled
    }
    expected << "cmbPort"
             << "cmbRate"
             << "cmbParity"
             << "cmbSize"
             << "cmbStop"
             << "cmdPort"
             << "lblTX"
             << "lblTXHex"
             << "lblRX"
             << "lblRXHex"
             << "cmdClear"
             << "cmdGet"
             << "txtRX"
             << "cmbSRC"
             << "txtSRC";
    for (int level = 1; level <= 8; ++level) expected << QStringLiteral("chkLevel%1").arg(level);
    expected << "cmbDES"
             << "txtDES"
             << "Command1"
             << "chkMatrix0"
             << "chkMatrix1"
             << "chkMatrix2"
             << "cmdTake"
             << "chkAuto"
             << "cmdLock"
             << "cmdUnlock"
             << "cmdQuery"
             << "cmdDecode"
             << "cmdAbout"
             << "cmdLineLog"
             << "cmdCrosspoints"
             << "cmdTap"
             << "chkPro1";
    protocolBox(1)->setFocus();
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (qsizetype i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(visited.join(' ').toStdString(), expected.join(' ').toStdString());
}

TEST_F(KeyboardTest, EnterInALabelBoxSendsNothing) {
    for (const char* name : {"txtSRC", "txtDES"}) {
        QLineEdit* box = edit(name);
        box->setFocus();
        QTest::keyClicks(box, "CAM1");
        // Qt has two codes here: Key_Return for the main key and Key_Enter for the keypad.
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Enter);
        EXPECT_EQ(box->text(), "CAM1") << name;
    }
    EXPECT_EQ(router->readFor(300), "") << "Enter in a label box put a frame on the line";
    EXPECT_TRUE(label("lblTX")->text().isEmpty());
}

// A label box keeps the editing keys: Ctrl+D and Ctrl+K, which X11 desktops bind to "delete",
// never reach a command, whatever the platform binds them to.
TEST_F(KeyboardTest, EditingKeysInALabelBoxSendNothing) {
    chooseProtocol(ProtocolId::GvgByName);  // Lock, Unlock and Query have frames
    QLineEdit* box = edit("txtDES");
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(box, "MON2");
    for (const QKeyCombination keys :
         {Qt::CTRL | Qt::Key_K, Qt::CTRL | Qt::Key_D, Qt::CTRL | Qt::Key_E, Qt::CTRL | Qt::Key_U,
          Qt::CTRL | Qt::Key_A, Qt::CTRL | Qt::SHIFT | Qt::Key_A, Qt::CTRL | Qt::Key_Z}) {
        // Sent through the window, a key is first offered to the focused box as a shortcut
        // override, and a shortcut gets it only if the box declines.
        QTest::keyClick(window->windowHandle(), keys.key(), keys.keyboardModifiers());
    }
    EXPECT_EQ(router->readFor(300), "") << "an editing key put a frame on the line";
    EXPECT_TRUE(label("lblTX")->text().isEmpty());
}

// Each kind of control the Tab key visits looks different once Tab has brought the focus.
// Tab leaves the Line Log's table once it has rows, rather than walking its cells (the arrows
// do that): the Send bytes line and the buttons stay within the keyboard's reach.
TEST_F(KeyboardTest, TabLeavesTheLineLogsRows) {
    for (int i = 0; i < 3; ++i) click("cmdTake");
    window->showLineLog();
    LineLogWindow& log = window->lineLogWindow();
    QApplication::setActiveWindow(&log);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&log));
    auto* table = log.findChild<QTableView*>(QStringLiteral("tblLineLog"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() >= 3; }, 3000));
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentIndex(table->model()->index(0, 0));
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), table) << "Tab walks the cells";
    EXPECT_TRUE(log.isAncestorOf(QApplication::focusWidget()));
}

// Tab goes through the Line Log as it stands on the screen: the buttons left to right, the
// rows, then the Send bytes line below them.
TEST_F(KeyboardTest, TabGoesThroughTheLineLogAsItStands) {
    window->showLineLog();
    LineLogWindow& log = window->lineLogWindow();
    QApplication::setActiveWindow(&log);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&log));
    const QStringList expected = {"cmbShown",         "cmdCopy",      "cmdClearLog",
                                  "cmdWhichProtocol", "cmdSave",      "cmdRecord",
                                  "tblLineLog",       "txtSendBytes", "cmbShown"};
    log.findChild<QWidget*>(QStringLiteral("cmbShown"))->setFocus(Qt::TabFocusReason);
    QStringList walked;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        walked << (focus ? focus->objectName() : QStringLiteral("nothing"));
        QTest::keyClick(focus ? focus : &log, Qt::Key_Tab);
    }
    EXPECT_EQ(walked, expected);
}

// Each kind of control the Tab key visits looks different once Tab has brought the focus.
TEST_F(KeyboardTest, FocusIsVisible) {
    for (const char* name : {"cmdTake", "chkLevel1", "chkPro4", "cmbSRC", "txtSRC", "lblTXHex"}) {
        QWidget* widget = control(name);
        // Focus starts on another control, so the first picture shows the widget without it, and
        // each name begins from the same place.
        protocolBox(1)->setFocus(Qt::TabFocusReason);
        const QImage unfocused = widget->grab().toImage();
        // The limit of 100 is more than a full round of the Tab chain, so a control that Tab
        // cannot reach fails the assertion below instead of looping for ever.
        for (int presses = 0; presses < 100 && QApplication::focusWidget() != widget; ++presses) {
            // Real Tab presses matter because some styles draw the focus frame only after the
            // focus has moved by keyboard.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_TRUE(widget->hasFocus()) << name;
        EXPECT_NE(widget->grab().toImage(), unfocused)
            << name << " looks the same with and without focus";
    }
}

}  // namespace
}  // namespace kvl::test
