// Settings kept between runs, in a settings file of the test's own.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// The choices as one value: what one window holds, another takes whole, and both build the
// same frame.
TEST_F(SettingsTest, TheChoicesOfOneWindowAppliedToAnotherAreTheSame) {
    chooseEverything();
    window->move(40, 30);
    const WindowChoices chosen = window->choices();
    EXPECT_EQ(chosen.list(WindowChoices::List::Port), "7");
    EXPECT_EQ(chosen.list(WindowChoices::List::Destination), "1024");
    EXPECT_EQ(chosen.protocols, std::vector<ProtocolId>{ProtocolId::Pesa4});
    const std::string record = window->buildRecord(Operation::Take).text();

    frmRTR other([this](int port) { return deviceFor(port); });
    other.apply(chosen);
    EXPECT_EQ(other.choices(), chosen);
    EXPECT_EQ(other.buildRecord(Operation::Take).text(), record);
    EXPECT_EQ(other.pos(), QPoint(40, 30));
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

// The companion windows that were open come back open, but only once the main window is on
// the screen: one shown before it would have a window manager place the main window by its
// client area, its title bar above the screen where the saved place is the screen's top.
TEST_F(SettingsTest, CompanionWindowsKeptOpenShowAfterTheMainWindow) {
    {
        QSettings settings(path(), QSettings::IniFormat);
        for (const char* group : {"LineLog", "Tap", "CrosspointView"}) {
            settings.setValue(QStringLiteral("%1/open").arg(QLatin1String(group)), true);
        }
    }
    window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); });
    QSettings settings(path(), QSettings::IniFormat);
    window->restoreLineLogState(settings);
    window->restoreTapState(settings);
    const auto companions = [&] {
        return std::vector<QWidget*>{&window->lineLogWindow(), &window->tapWindow(),
                                     &window->crosspointWindow()};
    };
    for (QWidget* companion : companions()) {
        EXPECT_FALSE(companion->isVisible())
            << companion->objectName().toStdString() << " showed before the main window";
    }
    window->show();
    for (QWidget* companion : companions()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return companion->isVisible(); }, 2000))
            << companion->objectName().toStdString() << " was open";
    }
}

// Closed before the companions kept open had shown (a SIGTERM in the first moment), the run
// still keeps them open: they were the operator's to have, and nobody closed them.
TEST_F(SettingsTest, CompanionsKeptOpenStayOpenWhenTheRunEndsBeforeTheyShow) {
    {
        QSettings settings(path(), QSettings::IniFormat);
        for (const char* group : {"LineLog", "Tap", "CrosspointView"}) {
            settings.setValue(QStringLiteral("%1/open").arg(QLatin1String(group)), true);
        }
    }
    window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); });
    QSettings settings(path(), QSettings::IniFormat);
    window->restoreLineLogState(settings);
    window->restoreTapState(settings);
    window->close();
    QSettings next(folder.filePath("next.conf"), QSettings::IniFormat);
    window->saveLineLogState(next);
    window->saveTapState(next);
    for (const char* group : {"LineLog", "Tap", "CrosspointView"}) {
        EXPECT_TRUE(next.value(QStringLiteral("%1/open").arg(QLatin1String(group))).toBool())
            << group;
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

// The settings file as a run meets it: looked at before it is read, written on closing.
class SettingsStoreTest : public SettingsTest {
  protected:
    // A run: a new window, the file restored into it as the program does at start.
    QString startRun(SettingsStore& store) {
        window = std::make_unique<frmRTR>([this](int port) { return deviceFor(port); });
        return store.restore(*window);
    }
    QByteArray content(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& file, const QByteArray& bytes) const {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A good settings file with every choice made, as a run before this one saved it.
    QByteArray goodFile() {
        chooseEverything();
        fileName = QStringLiteral("good.conf");
        save();
        return content(path());
    }
};

struct FileKind {
    mode_t type = 0;
    dev_t device = 0;
};

FileKind KindOf(const QString& path, bool followLinks) {
    struct stat status {};
    const QByteArray native = QFile::encodeName(path);
    const int result =
        followLinks ? ::stat(native.constData(), &status) : ::lstat(native.constData(), &status);
    if (result != 0) return {};
    return {static_cast<mode_t>(status.st_mode & S_IFMT), status.st_rdev};
}

// A settings path that is not a regular file, or a link to something else: a device node,
// a FIFO (which would hold the reader for ever), a folder, a link to nothing. The run reads
// nothing, says so naming the file, and saves nothing; what stands there stays as it was.
TEST_F(SettingsStoreTest, APathThatIsNoRegularFileIsLeftAloneAndNothingIsSaved) {
    const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString node = elsewhere + QStringLiteral("/null");
    // The numbers of /dev/null: writing to it, were anything to, harms nothing.
    const bool nodeMade =
        ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    const int nodeError = nodeMade ? 0 : errno;
    const QString fifo = elsewhere + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        const char* name;
        QString target;  // what the settings path links to; empty: the path itself is `made`
        std::function<void(const QString&)> made;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"link to a character device", node, {}, "a character device, not a regular file"},
        {"link to a FIFO", fifo, {}, "a FIFO, not a regular file"},
        {"link to a folder", elsewhere, {}, "a folder, not a regular file"},
        {"link to nothing", elsewhere + QStringLiteral("/absent.conf"), {}, "which does not exist"},
        {"a FIFO",
         {},
         [](const QString& at) { ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); },
         "a FIFO, not a regular file"},
        {"a folder",
         {},
         [](const QString& at) { ASSERT_TRUE(QDir().mkpath(at)); },
         "a folder, not a regular file"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.target == node && !nodeMade) continue;  // skipped below, once the rest ran
        const QString settingsPath = folder.filePath(QStringLiteral("kvlrtr-%1.conf").arg(++run));
        if (c.target.isEmpty()) {
            c.made(settingsPath);
        } else {
            ASSERT_TRUE(QFile::link(c.target, settingsPath));
        }
        const FileKind own = KindOf(settingsPath, false);
        const FileKind target = KindOf(settingsPath, true);

        SettingsStore store(settingsPath);
        EXPECT_FALSE(store.usable());
        const QString notice = startRun(store);
        EXPECT_TRUE(notice.contains(settingsPath)) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QString::fromUtf8(c.what))) << notice.toStdString();
        EXPECT_TRUE(notice.contains("saves nothing of this run")) << notice.toStdString();
        expectDesignedChoices();

        chooseEverything();
        const QString saved = store.save(*window);
        EXPECT_TRUE(saved.startsWith("Settings not saved: " + settingsPath)) << saved.toStdString();
        EXPECT_EQ(KindOf(settingsPath, false).type, own.type) << "the path was replaced";
        EXPECT_EQ(KindOf(settingsPath, true).type, target.type) << "what it leads to was replaced";
        EXPECT_EQ(KindOf(settingsPath, true).device, target.device);
        EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/absent.conf")))
            << "a link to nothing made its target";
    }
    if (!nodeMade) {
        GTEST_SKIP() << "mknod is not permitted here (" << std::strerror(nodeError)
                     << "): the link to a device node was not tried";
    }
}

// A dotfile manager keeps the settings file elsewhere and links to it: the file it keeps is
// read and updated, and the link stays a link.
TEST_F(SettingsStoreTest, ALinkToARegularFileUpdatesThatFileAndStaysALink) {
    const QByteArray good = goodFile();
    const QString kept = folder.filePath(QStringLiteral("dotfiles/kvlrtr.conf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(kept).path()));
    write(kept, good);
    const QString link = folder.filePath(QStringLiteral("linked.conf"));
    ASSERT_TRUE(QFile::link(kept, link));

    SettingsStore store(link);
    EXPECT_TRUE(store.usable());
    EXPECT_EQ(startRun(store), "");
    EXPECT_EQ(list("cmbPort")->currentText(), "7");
    list("cmbDES")->setCurrentIndex(41);  // 0042
    EXPECT_EQ(store.save(*window), "");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), kept);
    EXPECT_TRUE(content(kept).contains("destination=0042")) << content(kept).constData();

    SettingsStore next(link);
    EXPECT_EQ(startRun(next), "");
    EXPECT_EQ(list("cmbDES")->currentText(), "0042");
}

// A file that was not used (a value the window does not offer, damaged, not a settings file
// at all) is the operator's to mend: closing leaves it as it is, and says why, until a choice
// is changed, which is then saved over it.
TEST_F(SettingsStoreTest, AFileNotUsedIsLeftAsItIsUntilAChoiceIsChanged) {
    QByteArray badValue = goodFile();
    badValue.replace("source=0005", "source=9999");
    ASSERT_TRUE(badValue.contains("source=9999"));
    std::mt19937 generator(19);
    QByteArray noise(4096, '\0');
    for (char& byte : noise) byte = static_cast<char>(generator() & 0xFF);
    struct Case {
        const char* name;
        QByteArray content;
        const char* why;
    };
    const Case cases[] = {
        {"a value the window does not offer", badValue, "source \"9999\" is not in its list"},
        {"random bytes", noise, "the file is damaged or not a settings file: byte 0x"},
        {"text of another program", "colour=blue\nsize=12\n",
         "the file is damaged or not a settings file: it holds none of the window's settings"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = folder.filePath(QStringLiteral("kept-%1.conf").arg(++run));
        write(file, c.content);
        SettingsStore store(file);
        const QString notice = startRun(store);
        EXPECT_TRUE(notice.contains(file)) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QString::fromUtf8(c.why))) << notice.toStdString();
        EXPECT_TRUE(notice.contains("leaves the file as it is unless a choice is changed"))
            << notice.toStdString();
        expectDesignedChoices();
        window->move(50, 60);  // the windowing system's doing, not a choice

        const QString unsaved = store.save(*window);
        EXPECT_TRUE(unsaved.startsWith("Settings not saved: " + file + " is left as it is ("))
            << unsaved.toStdString();
        EXPECT_TRUE(unsaved.contains(QString::fromUtf8(c.why))) << unsaved.toStdString();
        EXPECT_EQ(content(file), c.content) << "the file was written over";

        chooseProtocol(ProtocolId::Pesa4);
        EXPECT_EQ(store.save(*window), "");
        SettingsStore next(file);
        EXPECT_EQ(startRun(next), "") << "what was saved over the file reads as settings";
        EXPECT_EQ(window->protocolId(), ProtocolId::Pesa4);
        EXPECT_FALSE(content(file).contains("colour")) << "keys of another program linger";
    }
}

// Root writes wherever permissions say no, so the folder that cannot be written is one that
// cannot be made: a regular file stands where it would be.
TEST_F(SettingsStoreTest, AFolderThatCannotBeWrittenIsNamedAtStartAndOnSaving) {
    const QString blocker = folder.filePath(QStringLiteral("config"));
    write(blocker, "not a folder\n");
    const QString file = blocker + QStringLiteral("/Karvell/kvlrtr.conf");
    const QString why =
        "the folder " + blocker + "/Karvell cannot be made, as " + blocker + " is not a folder";
    SettingsStore store(file);
    EXPECT_TRUE(store.usable());
    const QString notice = startRun(store);
    EXPECT_EQ(notice, "Settings will not be saved: " + why + ".");
    chooseEverything();
    EXPECT_EQ(store.save(*window), "Settings not saved: " + why + ".");
    EXPECT_EQ(content(blocker), "not a folder\n");
}

TEST_F(SettingsStoreTest, AFilePastTheLimitIsNeitherReadNorWritten) {
    const QString file = folder.filePath(QStringLiteral("large.conf"));
    QByteArray large = goodFile();
    large.append(QByteArray(UserFile::kSizeLimit, ';'));
    write(file, large);
    SettingsStore store(file);
    EXPECT_FALSE(store.usable());
    const QString notice = startRun(store);
    EXPECT_TRUE(notice.contains(file + ": larger than 1 MiB, the limit for a settings file"))
        << notice.toStdString();
    expectDesignedChoices();
    chooseEverything();
    EXPECT_TRUE(store.save(*window).startsWith("Settings not saved: ")) << "saved over it";
    EXPECT_EQ(content(file), large);
}

// The settings file is named without QSettings, which reads it as it is made: the name must
// be the one QSettings gives.
TEST_F(SettingsStoreTest, TheSettingsFileIsTheOneQSettingsUses) {
    EXPECT_EQ(SettingsFilePath(), QSettings().fileName());
}

}  // namespace
}  // namespace kvl::test
