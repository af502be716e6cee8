// kvlrtr as a user starts it: a separate process, its command line and its display.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "AboutBox.h"

namespace kvl::test {
namespace {

struct ProgramRun {
    int exitCode = -1;
    bool crashed = false;
    QString out, err;
};

// The environment of a desktop without Qt's platform choice made for it.
QProcessEnvironment BareEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        env.remove(QLatin1String(name));
    }
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/nonexistent/kvl-test-config"));
    return env;
}

ProgramRun Start(const QStringList& arguments, const QProcessEnvironment& env = BareEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KVLRTR), arguments);
    ProgramRun run;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "kvlrtr did not end";
    }
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// A display number that no X server here serves.
QString AbsentDisplay() {
    for (int n = 4242;; ++n) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
            return QStringLiteral(":%1").arg(n);
        }
    }
}

TEST(Program, VersionAndHelpNeedNoDisplay) {
    const ProgramRun version = Start({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_EQ(version.out, QStringLiteral("kvlrtr %1\n").arg(ProgramVersion()));

    const ProgramRun help = Start({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    for (const char* word : {"--fresh", "--version", "--help", "Router Protocol Test Program"}) {
        EXPECT_TRUE(help.out.contains(QLatin1String(word))) << word;
    }
}

TEST(Program, UnreachableDisplayIsOneLineAndExitOne) {
    const QString display = AbsentDisplay();
    QProcessEnvironment env = BareEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    const ProgramRun run = Start({}, env);
    EXPECT_FALSE(run.crashed) << "Qt aborted instead of telling";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith("kvlrtr: cannot open the window on display " + display + ": "))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("no X server")) << run.err.toStdString();

    const ProgramRun unset = Start({});
    EXPECT_EQ(unset.exitCode, 1);
    EXPECT_EQ(unset.err.count(QLatin1Char('\n')), 1) << unset.err.toStdString();
    EXPECT_TRUE(unset.err.contains("DISPLAY is not set")) << unset.err.toStdString();
}

TEST(Program, TheXPlatformWithNoDisplayIsTheNoDisplayLine) {
    QProcessEnvironment env = BareEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const ProgramRun run = Start({}, env);
    EXPECT_FALSE(run.crashed) << "Qt aborted instead of telling";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("DISPLAY is not set")) << run.err.toStdString();

    const ProgramRun named = Start({QStringLiteral("-platform"), QStringLiteral("xcb")});
    EXPECT_FALSE(named.crashed) << "Qt aborted instead of telling";
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_EQ(named.err.count(QLatin1Char('\n')), 1) << named.err.toStdString();
    EXPECT_TRUE(named.err.contains("DISPLAY is not set")) << named.err.toStdString();
}

TEST(Program, TheDisplayOnTheCommandLineIsTheOneAsked) {
    const QString display = AbsentDisplay();
    for (const char* option : {"-display", "--display"}) {
        SCOPED_TRACE(option);
        const ProgramRun run = Start({QLatin1String(option), display});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
        EXPECT_TRUE(
            run.err.startsWith("kvlrtr: cannot open the window on display " + display + ": "))
            << run.err.toStdString();
    }

    // The command line wins over DISPLAY, as Qt's X platform has it.
    QProcessEnvironment env = BareEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":kvl-not-this-one"));
    const ProgramRun run = Start({QStringLiteral("-display"), display}, env);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("kvlrtr: cannot open the window on display " + display + ": "))
        << run.err.toStdString();
}

TEST(Program, UnknownOptionIsAUsageError) {
    QProcessEnvironment env = BareEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const ProgramRun run = Start({QStringLiteral("--bogus")}, env);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("Unknown option 'bogus'")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("kvlrtr --help")) << run.err.toStdString();
}

// The window as a process on the offscreen platform, with a settings folder of its own. It is
// ended the way a desktop ends it, by SIGTERM, once it has taken over that signal (which it
// does when the window is about to show), so that it closes as if the operator had closed it.
class SettingsRun {
  public:
    SettingsRun() { QDir(folder.path()).mkpath(QStringLiteral("Karvell")); }

    QString file() const { return folder.filePath(QStringLiteral("Karvell/kvlrtr.conf")); }
    QByteArray content() const {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QByteArray& bytes) const {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = BareEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path());
        return env;
    }

    // Starts kvlrtr, waits until it is up and ends it; its exit status.
    int runAndClose(const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(QStringLiteral(KVLRTR), arguments);
        EXPECT_TRUE(process.waitForStarted(10000));
        const bool up = QTest::qWaitFor([&] { return CatchesTerm(process.processId()); }, 20000);
        EXPECT_TRUE(up) << "the window never came up";
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        EXPECT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.exitCode();
    }

  private:
    // True once the process handles SIGTERM itself (bit 15 of SigCgt in /proc/PID/status).
    static bool CatchesTerm(qint64 pid) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:")) {
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
            }
        }
        return false;
    }

    QTemporaryDir folder;
};

TEST(Program, RemembersSettingsAndFreshLeavesThemAlone) {
    SettingsRun run;
    const QByteArray damaged("[window]\nversion=1\nsource=9999\n\x01\xff garbage\n");
    run.write(damaged);
    EXPECT_EQ(run.runAndClose({QStringLiteral("--fresh")}), 0);
    EXPECT_EQ(run.content(), damaged) << "--fresh wrote the saved settings";

    // A normal run reads nothing from the bad file and, with no choice changed, leaves it as
    // it is for the operator to mend.
    EXPECT_EQ(run.runAndClose({}), 0);
    EXPECT_EQ(run.content(), damaged) << "a run that changed nothing wrote over the bad file";

    // With no file, a run saves the designed values on closing.
    ASSERT_TRUE(QFile::remove(run.file()));
    EXPECT_EQ(run.runAndClose({}), 0);
    QByteArray saved = run.content();
    EXPECT_TRUE(saved.contains("version=1")) << saved.constData();
    EXPECT_TRUE(saved.contains("source=0001")) << saved.constData();
    EXPECT_TRUE(saved.contains("protocols=leitch")) << saved.constData();

    // What a run restores, it saves again on closing.
    saved.replace("source=0001", "source=0042");
    run.write(saved);
    EXPECT_EQ(run.runAndClose({}), 0);
    EXPECT_TRUE(run.content().contains("source=0042")) << run.content().constData();
}

TEST(Program, AFreshRunNeverOpensTheSavedSettings) {
    SettingsRun run;
    // Opening a FIFO for reading waits for a writer: a run that opens the settings never
    // comes up.
    ASSERT_EQ(::mkfifo(QFile::encodeName(run.file()).constData(), 0600), 0);
    EXPECT_EQ(run.runAndClose({QStringLiteral("--fresh")}), 0);
    EXPECT_EQ(run.runAndClose({QStringLiteral("--simulated-router")}), 0);
}

// A FIFO as the settings file would hold whoever opens it until a writer comes: no run opens
// it, --help included, and it stays a FIFO.
TEST(Program, ASettingsFileThatIsAFifoIsNeverOpened) {
    SettingsRun run;
    ASSERT_EQ(::mkfifo(QFile::encodeName(run.file()).constData(), 0600), 0);
    EXPECT_EQ(run.runAndClose({}), 0);
    const ProgramRun help = Start({QStringLiteral("--help")}, run.environment());
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains(run.file())) << help.out.toStdString();
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(run.file()).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO was replaced";
}

// The companion windows open when the program ends come back with the next start: ending the
// program closes them too, and that close is not the operator's.
// Started with its standard streams closed (a service, a script's `>&-`), the window keeps
// 0, 1 and 2 taken by /dev/null: neither its port, a lock file nor a pipe of its own gets one,
// where a warning written to standard error would go onto the line.
TEST(Program, ClosedStandardStreamsAreHeldSoNoLineTakesThem) {
    QTemporaryDir config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                         QStringLiteral("exec \"$0\" --simulated-router "
                                                        "0<&- 1>&- 2>&-"),
                                         QStringLiteral(KVLRTR)});
    ASSERT_TRUE(process.waitForStarted(10000));
    const qint64 pid = process.processId();
    ASSERT_GT(pid, 0);
    const QString fds = QStringLiteral("/proc/%1/fd/").arg(pid);
    // The simulated router's line is open once a pseudo-terminal is among the descriptors.
    const auto linesOpen = [&] {
        for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget().startsWith(QLatin1String("/dev/pts/"))) return true;
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(linesOpen, 15000)) << "the window never opened its line";
    for (int fd = 0; fd <= 2; ++fd) {
        EXPECT_EQ(QFileInfo(fds + QString::number(fd)).symLinkTarget(), QStringLiteral("/dev/null"))
            << "descriptor " << fd;
    }
    if (process.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_TRUE(process.waitForFinished(15000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
}

TEST(Program, TheCompanionWindowsOpenAtTheEndComeBackOpen) {
    SettingsRun run;
    ASSERT_EQ(run.runAndClose({}), 0);
    QByteArray saved = run.content();
    for (const char* group : {"[LineLog]", "[Tap]", "[CrosspointView]"}) {
        const qsizetype at = saved.indexOf(group);
        ASSERT_GE(at, 0) << group << " not saved: " << saved.constData();
        const qsizetype open = saved.indexOf("open=false", at);
        ASSERT_GE(open, 0) << group;
        saved.replace(open, 10, "open=true");
    }
    run.write(saved);
    EXPECT_EQ(run.runAndClose({}), 0);
    const QByteArray after = run.content();
    for (const char* group : {"[LineLog]", "[Tap]", "[CrosspointView]"}) {
        const qsizetype at = after.indexOf(group);
        ASSERT_GE(at, 0) << group;
        EXPECT_EQ(after.indexOf("open=true", at), after.indexOf("open=", at))
            << group << " was open at the end, but is saved closed: " << after.constData();
    }
}

}  // namespace
}  // namespace kvl::test
