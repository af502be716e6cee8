// The status line: what it tells at start, while bytes wait, and a notice too long for it.
#include <QTest>
#include <QToolButton>

#include "NoticeLabel.h"
#include "SerialComm.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

// The label is looked up by object name and type, so renaming it in the window makes this return
// null; the first test asserts on that. The label stays the window's own, and the pointer ends
// with the window.
NoticeLabel* Notice(const frmRTR& window) {
    return window.findChild<NoticeLabel*>(QStringLiteral("lblNotice"));
}

TEST_F(WindowTest, StartSaysThatApplyOpensThePort) {
    EXPECT_EQ(statusLine(),
              "Port 1 (/dev/kvl-test-no-such-port-1) is closed. Press Apply to open it.");
    ASSERT_NE(Notice(*window), nullptr);
    // The label may show a shortened text, so the whole one is read through fullText() and must
    // match what statusLine() reports.
    EXPECT_EQ(Notice(*window)->fullText(), statusLine());
}

TEST_F(WindowTest, LongNoticeIsElidedAndWholeInItsToolTip) {
    NoticeLabel* notice = Notice(*window);
    const QString text = QStringLiteral(
        "Port 12 (/dev/ttyS11) was unplugged or stopped answering "
        "while a frame was going out. Press Apply to open it again "
        "once it is back, then check Auto Take to start it again.");
    window->showNotice(text);
    ASSERT_LT(notice->fontMetrics().horizontalAdvance(text), 10000);
    // With a notice that fits, nothing would be elided and the checks below would fail for the
    // wrong reason, so a wider font or window has to stop the test here.
    ASSERT_GT(notice->fontMetrics().horizontalAdvance(text), notice->contentsRect().width())
        << "the test needs a notice wider than the line";
    EXPECT_TRUE(notice->text().endsWith(QChar(0x2026))) << notice->text().toStdString();
    EXPECT_LE(notice->fontMetrics().horizontalAdvance(notice->text()),
              notice->contentsRect().width());
    EXPECT_EQ(notice->toolTip(), text);
    EXPECT_EQ(statusLine(), text);

    // Shown straight after the long notice, the short one proves that both the ellipsis and the
    // old tool tip are cleared.
    window->showNotice(QStringLiteral("Short."));
    EXPECT_EQ(notice->text(), "Short.");
    EXPECT_TRUE(notice->toolTip().isEmpty()) << "a notice that fits needs no tip";
}

TEST_F(WindowTest, AboutBoxTellsVersionQtAndLicence) {
    auto* about = window->findChild<QToolButton*>(QStringLiteral("cmdAbout"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    about->click();
    QWidget* box = window->findChild<QWidget*>(QStringLiteral("aboutBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal()) << "the window stays usable beside it";
    // QMessageBox gives its text label this object name itself; the window does not set it.
    const QString text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
    EXPECT_TRUE(text.contains(QStringLiteral(KVL_VERSION))) << text.toStdString();
    // qVersion() is the version of the Qt library loaded at run time, not the one compiled
    // against.
    EXPECT_TRUE(text.contains(QString::fromLatin1(qVersion()))) << text.toStdString();
    EXPECT_TRUE(text.contains("MIT licence")) << text.toStdString();
    const QString licence = qobject_cast<QMessageBox*>(box)->detailedText();
    EXPECT_TRUE(licence.startsWith("MIT License")) << licence.toStdString();
    EXPECT_TRUE(licence.contains("Permission is hereby granted")) << licence.toStdString();
    // The first box is still open at this click. The count takes in hidden children too, so a
    // second box fails the test even if it is not shown.
    about->click();
    EXPECT_EQ(window->findChildren<QMessageBox*>(QStringLiteral("aboutBox")).size(), 1)
        << "About pressed again opens a second box";
    box->close();
}

using WaitingTest = LineTest;

TEST_F(WaitingTest, CountsBytesWaitingForGetAsTheyArrive) {
    openPort();
    QLabel* waiting = label("lblWaiting");
    EXPECT_TRUE(waiting->isHidden());
    routerSends("A");
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_EQ(waiting->text(), "1 byte waiting for Get");
    // These four bytes join the unread "A", which makes five. The port's count is awaited first,
    // then the label, because the label is refreshed later than the port.
    router->write("BCDE");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->comm().pendingInputCount() == 5; }, 5000));
    // The count follows within a tenth of a second, not on every chunk.
    EXPECT_TRUE(QTest::qWaitFor([&] { return waiting->text() == "5 bytes waiting for Get"; }, 1000))
        << waiting->text().toStdString();
    // Get and Clear each empty the waiting input, so the label has to hide after either; "F"
    // brings it back in between.
    click("cmdGet");
    EXPECT_TRUE(waiting->isHidden());
    routerSends("F");
    EXPECT_TRUE(waiting->isVisible());
    click("cmdClear");
    EXPECT_TRUE(waiting->isHidden());
}

}  // namespace
}  // namespace kvl::test
