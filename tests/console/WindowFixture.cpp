/*
 * Drives the window through its own widgets, checks its start-up state, and plays the router at
 * the far end of port 1. makeRouter() records the pseudo-terminal's path before the window is
 * built, and openPort() then relies on apply() to click, wait out the opening and report any error
 * box. Window and router share one thread, so waits here must keep the event loop turning.
 */
#include "WindowFixture.h"

#include <QSignalSpy>
#include <QTest>

#include "SerialComm.h"

namespace kvl::test {

void WindowTest::chooseProtocol(ProtocolId id) {
    QTest::mouseClick(protocolBox(BoxNumber(id)), Qt::LeftButton);
}

void WindowTest::setLevels(const char* flags) {
    // Reads flags[0] to flags[7], so the pattern needs eight characters; "10100000" checks levels
    // 1 and 3 and clears the rest.
    for (int level = 1; level <= 8; ++level) levelBox(level)->setChecked(flags[level - 1] == '1');
}

void WindowTest::expectDesignedChoices() const {
    EXPECT_TRUE(protocolBox(1)->isChecked());
    for (int id = 2; id <= 18; ++id) EXPECT_FALSE(protocolBox(id)->isChecked()) << id;
    for (int level = 1; level <= 8; ++level) {
        EXPECT_EQ(levelBox(level)->isChecked(), level <= 3) << "level " << level;
    }
    EXPECT_TRUE(check("chkMatrix0")->isChecked());
    EXPECT_FALSE(check("chkMatrix1")->isChecked());
    EXPECT_FALSE(check("chkMatrix2")->isChecked());
    EXPECT_EQ(list("cmbSRC")->currentText(), "0001");
    EXPECT_EQ(list("cmbDES")->currentText(), "0001");
    EXPECT_EQ(list("cmbPort")->currentText(), "1");
    EXPECT_EQ(list("cmbRate")->currentText(), "9600");
    EXPECT_EQ(list("cmbSize")->currentText(), "8");
    EXPECT_EQ(list("cmbParity")->currentText(), "None");
    EXPECT_EQ(list("cmbStop")->currentText(), "1");
    for (const char* empty : {"txtSRC", "txtDES"}) {
        EXPECT_TRUE(edit(empty)->text().isEmpty()) << empty;
    }
}

void WindowTest::click(const char* buttonName) {
    QPushButton* b = button(buttonName);
    // Qt drops a click on a disabled button silently. The assertion leaves only this function, so
    // the calling test runs on.
    ASSERT_TRUE(b->isEnabled()) << buttonName << " is disabled";
    QTest::mouseClick(b, Qt::LeftButton);
}

void FailUnansweredBox(QMessageBox& box) {
    ADD_FAILURE() << "a message box no test answered: \"" << box.windowTitle().toStdString()
                  << "\" " << box.text().toStdString();
    box.button(QMessageBox::Ok) ? box.button(QMessageBox::Ok)->click() : box.reject();
}

ModalCatcher::ModalCatcher()
    : answer_([this](QMessageBox& box) {
          // Copied before the box closes, as its owner may then destroy it. A second box
          // overwrites the texts, but count still shows both.
          ++count;
          title = box.windowTitle();
          text = box.text();
          icon = box.icon();
          box.button(QMessageBox::Ok) ? box.button(QMessageBox::Ok)->click() : box.reject();
      }) {}

std::unique_ptr<PtyPair> LineTest::makeRouter() {
    auto line = std::make_unique<PtyPair>();
    line->setWhileWaiting([] { QCoreApplication::processEvents(); });
    portOneDevice = QString::fromStdString(line->devicePath());
    return line;
}

QString LineTest::apply() {
    // Must exist before the click, which may not return while a modal box is open.
    ModalCatcher catcher;
    QTest::mouseClick(button("cmdPort"), Qt::LeftButton);
    // A device server answers from the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->comm().isOpening(); }, 15000));
    window->timePortTick();
    if (catcher.count == 0) return {};
    EXPECT_EQ(catcher.title, "Error");
    EXPECT_EQ(catcher.icon, QMessageBox::Critical);
    return catcher.text;
}

void LineTest::openPort() {
    // With no box apply() returns a null QString, which compares equal to "".
    ASSERT_EQ(apply(), "");
    ASSERT_EQ(label("lblPort")->text(), "Open");
}

void LineTest::routerSends(const ByteString& bytes) {
    // Listens before the write so that no signal is missed; wait() ends at the first arrival.
    QSignalSpy arrived(&window->comm(), &SerialComm::bytesArrived);
    router->write(bytes);
    ASSERT_TRUE(arrived.wait(3000)) << "the bytes never reached the port";
}

}  // namespace kvl::test
