// One program at a time on a serial device, whatever path names it and whoever opens it:
// a second opener through a link to the same pseudo-terminal is told the port is in use,
// a lock file another program keeps for the device turns Apply away and is left alone, and a
// window stopped by a signal closes its port and leaves no lock file.
#include <QProcess>

#include <signal.h>
#include <unistd.h>

#include "LockFile.h"
#include "SerialComm.h"
#include "WindowFixture.h"

namespace kvl::test {
namespace {

using ExclusivePortTest = LineTest;

// The other program asks for other line settings: losing the race must not change those of
// the line the window holds.
TEST_F(ExclusivePortTest, SecondOpenerThroughALinkIsRefused) {
    openPort();
    const DeviceLink link(router->devicePath());
    SerialComm otherProgram;
    otherProgram.setDevice(QString::fromStdString(link.path()));
    otherProgram.setLineSettings("38400,N,8,2");
    try {
        otherProgram.setIsOpen(true);
        ADD_FAILURE() << "a second program opened the line the window holds";
    } catch (const SerialError& error) {
        EXPECT_EQ(error.description(),
                  QString::fromStdString(link.path()) +
                      " cannot be opened: it is in use by another program. Close that program, "
                      "then press Apply again.");
    }
    EXPECT_FALSE(otherProgram.isOpen());
    EXPECT_EQ(router->lineSettings(), "9600,N,8,1");
    routerSends("01200005005A24000\r\n");
    click("cmdGet");
    EXPECT_EQ(window->received(), "01200005005A24000\r\n");
}

TEST_F(ExclusivePortTest, ApplyOnALineHeldThroughALinkSaysItIsInUse) {
    const DeviceLink link(router->devicePath());
    SerialComm otherProgram;
    otherProgram.setDevice(QString::fromStdString(link.path()));
    otherProgram.setLineSettings("9600,N,8,1");
    otherProgram.setIsOpen(true);
    EXPECT_EQ(apply(), "Port 1 (" + portOneDevice +
                           ") cannot be opened: it is in use by another program. Close that "
                           "program, then press Apply again.");
    EXPECT_EQ(label("lblPort")->text(), "Closed");

    otherProgram.setIsOpen(false);  // the device is free again
    openPort();
}

// ser2net and minicom hold a device by its lock file alone: Apply names the holder, and the
// lock stays as that program wrote it.
TEST_F(ExclusivePortTest, ApplyOnALineAnotherProgramHoldsByItsLockNamesIt) {
    const LiveProcess holder;
    const PlantedLock lock(portOneDevice.toStdString(), PlantedLock::Form::AsciiPid, holder.pid());
    EXPECT_EQ(apply(), "Port 1 (" + portOneDevice +
                           ") cannot be opened: it is in use by sleep (PID " +
                           QString::number(holder.pid()) + "), which holds its lock file " +
                           QString::fromStdString(lock.path()) +
                           ". Close that program, then press Apply again.");
    EXPECT_EQ(label("lblPort")->text(), "Closed");
    EXPECT_TRUE(lock.intact()) << lock.path() << " was changed or removed";
}

// A program that crashed leaves its lock behind: Apply clears it and opens the port.
TEST_F(ExclusivePortTest, ApplyClearsALockLeftByAProgramThatEnded) {
    const PlantedLock lock(portOneDevice.toStdString(), PlantedLock::Form::AsciiPid,
                           EndedProcessId());
    openPort();
    EXPECT_FALSE(lock.intact()) << "the stale lock is still there";
}

class WindowProcessSignal : public ::testing::TestWithParam<int> {};

TEST_P(WindowProcessSignal, ClosesThePortAndLeavesNoLockFile) {
    PtyPair router;
    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(QStringLiteral(KVL_WINDOW_ON_DEVICE),
                 {QString::fromStdString(router.devicePath())});
    ASSERT_TRUE(window.waitForStarted(10000));
    while (!window.canReadLine() && window.waitForReadyRead(10000)) {
    }
    ASSERT_EQ(window.readLine().trimmed(), "open");
    const std::string lockFile = PortLockFile(router.devicePath());
    ASSERT_FALSE(lockFile.empty()) << "no lock file for " << router.devicePath();

    ::kill(static_cast<pid_t>(window.processId()), GetParam());
    ASSERT_TRUE(window.waitForFinished(15000)) << "the window did not end";
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 0);
    EXPECT_NE(::access(lockFile.c_str(), F_OK), 0) << lockFile << " was left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowProcessSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "Interrupt" : "Terminate");
                         });

}  // namespace
}  // namespace kvl::test
