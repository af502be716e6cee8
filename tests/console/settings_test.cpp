// Settings kept between runs, in a settings file of the test's own.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "PortList.h"
#include "WindowFixture.h"
#include "WindowSettings.h"

namespace kvl::test {
namespace {

class SettingsTest : public WindowTest {
  protected:
    QString path() const { return folder.filePath(fileName); }

    // The operator's choices, none of them a designed value.
    void chooseEverything() {
        list("cmbPort")->setCurrentIndex(6);  // port 7
        list("cmbRate")->setCurrentIndex(8);  // 38400
        list("cmbParity")->setCurrentIndex(2);
        list("cmbSize")->setCurrentIndex(0);
        list("cmbStop")->setCurrentIndex(1);
        chooseProtocol(ProtocolId::Pesa4);
        list("cmbSRC")->setCurrentIndex(4);
        list("cmbDES")->setCurrentIndex(1023);
        setLevels("10010001");
        check("chkMatrix0")->setChecked(false);
        check("chkMatrix2")->setChecked(true);
        edit("txtSRC")->setText(QString::fromUtf8("CAM \u00c91"));
        edit("txtDES")->setText("MON,2");
    }

    void save() {
        QSettings settings(path(), QSettings::IniFormat);
        WindowSettings::Save(*window, settings);
    }
    // A second run: a new window on the same file.
    QString restoreInNewWindow() {
        window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); });
        QSettings settings(path(), QSettings::IniFormat);
        return WindowSettings::Restore(*window, settings);
    }

    QTemporaryDir folder;
    QString fileName = QStringLiteral("kvlrtr.conf");
};

TEST_F(SettingsTest, EveryChoiceComesBackInTheNextRun) {
    chooseEverything();
    window->move(40, 30);
    save();
    EXPECT_EQ(restoreInNewWindow(), "");
    EXPECT_EQ(list("cmbPort")->currentText(), "7");
    EXPECT_EQ(list("cmbRate")->currentText(), "38400");
    EXPECT_EQ(list("cmbParity")->currentText(), "Even");
    EXPECT_EQ(list("cmbSize")->currentText(), "6");
    EXPECT_EQ(list("cmbStop")->currentText(), "1.5");
    EXPECT_EQ(window->protocolId(), ProtocolId::Pesa4);
    for (int id = 1; id <= 18; ++id) EXPECT_EQ(protocolBox(id)->isChecked(), id == 9) << id;
    EXPECT_EQ(window->buildRecord(Operation::Take).text(), std::string("C 1001000100051024CAM \xC9"
                                                                       "1  MON,2    "));
    EXPECT_FALSE(check("chkMatrix0")->isChecked());
    EXPECT_FALSE(check("chkMatrix1")->isChecked());
    EXPECT_TRUE(check("chkMatrix2")->isChecked());
    EXPECT_EQ(window->pos(), QPoint(40, 30));
    EXPECT_FALSE(check("chkAuto")->isChecked()) << "Auto Take never starts by itself";
}

TEST_F(SettingsTest, NothingSavedYetIsNoProblem) {
    EXPECT_EQ(restoreInNewWindow(), "");
    expectDesignedChoices();
}

TEST_F(SettingsTest, APortWithoutItsDeviceStaysSelectedAndApplySaysWhy) {
    chooseEverything();
    save();
    ASSERT_EQ(restoreInNewWindow(), "");
    window->show();
    ASSERT_EQ(list("cmbPort")->currentText(), "7");
    ModalCatcher catcher;
    QTest::mouseClick(button("cmdPort"), Qt::LeftButton);
    EXPECT_EQ(catcher.count, 1);
    EXPECT_TRUE(catcher.text.contains("/dev/kvl-test-no-such-port-7"))
        << catcher.text.toStdString();
    EXPECT_EQ(list("cmbPort")->currentText(), "7");
}

// An adapter unplugged since the last run, or a ports-file name since renamed: the other
// choices still come back, port 1 stands in and the notice names the port that is gone.
TEST_F(SettingsTest, ASavedPortNoLongerListedGivesPortOneAndEveryOtherChoice) {
    presentPorts = {{"/dev/ttyAMA0", {}, {}, {}, {}, -1, -1}};
    window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); }, nullptr,
                                      [this] { return presentPorts; });
    chooseEverything();
    QComboBox* port = list("cmbPort");
    port->setCurrentIndex(port->findData("/dev/ttyAMA0", kPortKeyRole));
    ASSERT_EQ(port->currentText(), "ttyAMA0");
    window->move(40, 30);
    save();

    presentPorts.clear();  // unplugged before the next run
    window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); }, nullptr,
                                      [this] { return presentPorts; });
    QSettings settings(path(), QSettings::IniFormat);
    const QString notice = WindowSettings::Restore(*window, settings);
    EXPECT_EQ(notice,
              "The saved port /dev/ttyAMA0 is not present now; port 1 is selected in its place.");
    EXPECT_EQ(list("cmbPort")->currentText(), "1");
    EXPECT_EQ(list("cmbRate")->currentText(), "38400");
    EXPECT_EQ(list("cmbParity")->currentText(), "Even");
    EXPECT_EQ(list("cmbSize")->currentText(), "6");
    EXPECT_EQ(list("cmbStop")->currentText(), "1.5");
    EXPECT_EQ(window->protocolId(), ProtocolId::Pesa4);
    EXPECT_EQ(window->buildRecord(Operation::Take).text(), std::string("C 1001000100051024CAM \xC9"
                                                                       "1  MON,2    "));
    EXPECT_TRUE(check("chkMatrix2")->isChecked());
    EXPECT_EQ(window->pos(), QPoint(40, 30));
}

// Each file gives the designed values, all of them, and a notice that names the file.
TEST_F(SettingsTest, ABadFileGivesTheDesignedValuesAndSaysSo) {
    struct Case {
        const char* name;
        QByteArray content;  // appended to a good file; replaces it when `whole`
        bool whole;
        const char* why;
    };
    const Case cases[] = {
        {"another version", "", false, "another version"},
        {"source not in the list", "source=9999\n", false, "source \"9999\""},
        {"unknown protocol", "protocols=klingon\n", false, "klingon"},
        {"disabled protocol", "protocols=image\n", false, "\"image\""},
        {"levels", "levels=111\n", false, "levels"},
        {"matrix", "matrix=1x0\n", false, "matrix"},
        {"label too long", "sourceLabel=ABCDEFGHIJ\n", false, "sourceLabel"},
        {"list for a label", "destinationLabel=MON,2\n", false, "destinationLabel holds a list"},
        {"protocols", "protocols=leitch,klingon\n", false, "klingon"},
        {"damaged", QByteArray("[window\x00\xff\xfe=\n\x01garbage", 18), true, "damaged"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fileName = QStringLiteral("kvlrtr.conf");
        chooseEverything();
        save();
        QByteArray content;
        {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            content = file.readAll();
        }
        if (c.whole) {
            content = c.content;
        } else if (c.content.isEmpty()) {
            content.replace("version=1", "version=7");
        } else {
            // A later key of the same name wins: the bad value replaces the good one.
            const QByteArray key = c.content.left(c.content.indexOf('=') + 1);
            const qsizetype at = content.indexOf("\n" + key);
            ASSERT_GE(at, 0) << key.constData();
            const qsizetype end = content.indexOf('\n', at + 1);
            content.replace(at + 1, end - at, c.content);
        }
        // The bad file under a name no QSettings of this process has met: Qt keeps the files
        // it has read or written, and may not see a change to one of the same size.
        fileName = QStringLiteral("damaged-%1.conf").arg(++run);
        {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        }
        const QString notice = restoreInNewWindow();
        EXPECT_TRUE(notice.contains(path())) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QString::fromUtf8(c.why))) << notice.toStdString();
        EXPECT_TRUE(notice.contains("designed values")) << notice.toStdString();
        expectDesignedChoices();
    }
}

TEST_F(SettingsTest, AFileThatCannotBeReadIsSaidSo) {
    chooseEverything();
    save();
    // A good file under a name this process has not read yet (settings files are cached).
    // Root reads a file without read permission, but no one reads a folder as a file.
    const QString unreadable = folder.filePath(QStringLiteral("unreadable.conf"));
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("unreadable.conf")));
    } else {
        ASSERT_TRUE(QFile::copy(path(), unreadable));
        ASSERT_TRUE(QFile::setPermissions(unreadable, QFileDevice::WriteOwner));
    }
    window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); });
    QSettings settings(unreadable, QSettings::IniFormat);
    const QString notice = WindowSettings::Restore(*window, settings);
    EXPECT_TRUE(notice.contains("cannot be read")) << notice.toStdString();
    expectDesignedChoices();
}

}  // namespace
}  // namespace kvl::test
