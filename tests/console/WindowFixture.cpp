#include "WindowFixture.h"

#include <QTest>

namespace kvl::test {

void WindowTest::chooseProtocol(int id) { QTest::mouseClick(protocolBox(id), Qt::LeftButton); }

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

}  // namespace kvl::test
