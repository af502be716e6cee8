// kvlrtr as a user starts it: a separate process, its command line and its display.
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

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

TEST(Program, UnknownOptionIsAUsageError) {
    QProcessEnvironment env = BareEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const ProgramRun run = Start({QStringLiteral("--bogus")}, env);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("Unknown option 'bogus'")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("kvlrtr --help")) << run.err.toStdString();
}

}  // namespace
}  // namespace kvl::test
