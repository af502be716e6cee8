#include "WindowFixture.h"

#include <QSignalSpy>
#include <QTest>

#include "SerialComm.h"

namespace kvl::test {

void WindowTest::chooseProtocol(int id) {
    QTest::mouseClick(protocolBox(id), Qt::LeftButton);
}

void WindowTest::setLevels(const char* flags) {
    for (int level = 1; level <= 8; ++level) levelBox(level)->setChecked(flags[level - 1] == '1');
}

void WindowTest::click(const char* buttonName) {
    QPushButton* b = button(buttonName);
    ASSERT_TRUE(b->isEnabled()) << buttonName << " is disabled";
    QTest::mouseClick(b, Qt::LeftButton);
}

ModalCatcher::ModalCatcher() {
    poll_.setInterval(10);
    connect(&poll_, &QTimer::timeout, this, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        ++count;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    });
    poll_.start();
}

std::unique_ptr<PtyPair> LineTest::makeRouter() {
    auto line = std::make_unique<PtyPair>();
    line->setWhileWaiting([] { QCoreApplication::processEvents(); });
    portOneDevice = QString::fromStdString(line->devicePath());
    return line;
}

QString LineTest::apply() {
    ModalCatcher catcher;
    QTest::mouseClick(button("cmdPort"), Qt::LeftButton);
    window->timePortTick();
    if (catcher.count == 0) return {};
    EXPECT_EQ(catcher.title, "Error");
    EXPECT_EQ(catcher.icon, QMessageBox::Critical);
    return catcher.text;
}

void LineTest::openPort() {
    ASSERT_EQ(apply(), "");
    ASSERT_EQ(label("lblPort")->text(), "Open");
}

void LineTest::routerSends(const ByteString& bytes) {
    QSignalSpy arrived(&window->comm(), &SerialComm::bytesArrived);
    router->write(bytes);
    ASSERT_TRUE(arrived.wait(3000)) << "the bytes never reached the port";
}

}  // namespace kvl::test
