#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "ByteString.h"
#include "Dispatch.h"
#include "FlexGrid.h"
#include "ModalAnswer.h"
#include "Pty.h"
#include "frmRTR.h"

// Failures show Qt texts as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace kvl::test {

// Fails the test with the box's words and closes it.
void FailUnansweredBox(QMessageBox& box);

// The window under test, with its port numbers resolved through `devices` so that a test can
// point a port at a pseudo-terminal. Unlisted ports resolve to a device that does not exist.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); }, nullptr,
                                          [this] { return presentPorts; });
        window->show();
    }
    void TearDown() override { window.reset(); }

    // A message box no test answers (the "Error" box of an Apply that failed where the test
    // expected it to open) would wait for a click forever: after a few seconds it fails the test
    // with its text and is closed. A test's own ModalCatcher answers long before.
    ModalAnswer<QMessageBox> unansweredBox{FailUnansweredBox, 3000};

    virtual QString deviceFor(int port) {
        return port == 1 && !portOneDevice.isEmpty()
                   ? portOneDevice
                   : QStringLiteral("/dev/kvl-test-no-such-port-%1").arg(port);
    }

    template <typename T>
    T* find(const QString& name) const {
        T* widget = window->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << "no control " << name.toStdString();
        return widget;
    }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
    QCheckBox* check(const QString& name) const { return find<QCheckBox>(name); }
    QCheckBox* protocolBox(int id) const { return check(QStringLiteral("chkPro%1").arg(id)); }
    QCheckBox* levelBox(int level) const { return check(QStringLiteral("chkLevel%1").arg(level)); }
    QComboBox* list(const char* name) const { return find<QComboBox>(name); }
    QLabel* label(const char* name) const { return find<QLabel>(name); }
    QLineEdit* edit(const char* name) const { return find<QLineEdit>(name); }
    FlexGrid* grid() const { return find<FlexGrid>("Grid"); }
    QString statusLine() const { return window->statusBar()->currentMessage(); }

    // Checks exactly one protocol box, as a mouse click on it does.
    void chooseProtocol(ProtocolId id);
    // Sets the level boxes from a "11100000" pattern.
    void setLevels(const char* flags);
    void click(const char* buttonName);
    // The operator's choices as start-up leaves them: protocol, levels, matrix, lists, labels.
    void expectDesignedChoices() const;

    std::unique_ptr<frmRTR> window;
    QString portOneDevice;
    QList<PresentPort> presentPorts;  // the devices the port list finds present
};

// Answers the modal message box that the window raises, so that no test blocks on it, and
// keeps what it showed.
class ModalCatcher {
  public:
    ModalCatcher();
    int count = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

  private:
    ModalAnswer<QMessageBox> answer_;
};

// The window with port 1 on a pseudo-terminal whose far end plays the router.
class LineTest : public WindowTest {
  protected:
    void SetUp() override {
        router = makeRouter();
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        router.reset();
    }

    // A fresh line to the router, wired to port 1; the window's event loop turns while the
    // router waits for bytes.
    std::unique_ptr<PtyPair> makeRouter();
    // Apply with whatever the lists hold, its outcome waited for, then a status tick; returns
    // what the Error box said (empty: no box).
    QString apply();
    // Apply with the lists as they are; the port must open.
    void openPort();
    // The router sends bytes; returns once the window's serial port has them.
    void routerSends(const ByteString& bytes);

    std::unique_ptr<PtyPair> router;
};

}  // namespace kvl::test
