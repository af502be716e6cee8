// The simulated router on its pseudo-terminal, with answers held for a delay: they go out from
// the event loop in the order of their frames, and a line that goes away takes them with it.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "LockFile.h"
#include "SerialComm.h"
#include "SerialError.h"
#include "SimulatedLine.h"

namespace kvl {
namespace {

// The program's end of the router's line, raw, read while the event loop turns.
class ProgramEnd {
  public:
    explicit ProgramEnd(const QString& device)
        : fd_(::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        EXPECT_GE(fd_, 0);
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    ~ProgramEnd() { ::close(fd_); }

    void write(const std::string& bytes) {
        EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What arrives within `ms`, or sooner once `count` bytes have.
    std::string read(std::size_t count, int ms) {
        std::string got;
        QElapsedTimer clock;
        clock.start();
        while (got.size() < count && clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            char buffer[256];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
            if (n <= 0) ::usleep(1000);
        }
        return got;
    }

  private:
    int fd_;
};

constexpr const char* kQuery12 = "Y012><\r\n";
constexpr const char* kQuery13 = "Y013>=\r\n";
constexpr const char* kStatus12 = "01200000000000000\r\n";
constexpr const char* kStatus13 = "01300000000000000\r\n";

TEST(SimulatedLine, LateAnswersKeepTheOrderOfTheirFrames) {
    const std::unique_ptr<RouterLine> line = OpenPseudoTerminalLine();
    SimulatedRouter router(ProtocolId::Pesa4);
    router.attach(*line);
    ProgramEnd program(line->devicePath());

    router.setAnswerDelay(800);
    program.write(kQuery12);
    EXPECT_EQ(program.read(1, 200), "");
    // Shortened meanwhile: the next answer still waits for the one before it.
    router.setAnswerDelay(0);
    program.write(kQuery13);
    EXPECT_EQ(program.read(1, 200), "");
    EXPECT_EQ(program.read(38, 5000), std::string(kStatus12) + kStatus13);
    // Once none waits, an answer goes at once again.
    program.write(kQuery13);
    EXPECT_EQ(program.read(19, 5000), kStatus13);

    // Longer than the longest delay is the longest delay.
    router.setAnswerDelay(SimulatedRouter::kLongestAnswerDelayMs + 1);
    EXPECT_EQ(router.answerDelay(), SimulatedRouter::kLongestAnswerDelayMs);
}

TEST(SimulatedLine, AnswersStillHeldGoNowhereOnceTheLineIsGone) {
    auto line = OpenPseudoTerminalLine();
    SimulatedRouter router(ProtocolId::Pesa4);
    router.attach(*line);
    router.setAnswerDelay(300);
    {
        ProgramEnd program(line->devicePath());
        program.write(kQuery12);
        EXPECT_EQ(program.read(1, 100), "");
    }
    line.reset();
    // The held answer's time passes with no line to write it to.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 600) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    SUCCEED();
}

// A program closing its line removes its lock file only after the line is gone, and the kernel
// gives the freed number to the next pseudo-terminal made. The simulated router's line is never
// one a running program's lock still names: the window could not open it ("in use").
TEST(SimulatedLine, IsNoLineARunningProgramsLockStillNames) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string freed = name;
    // Planted while the pair is still held: a lock planted after the number was freed could
    // name another test's line, made meanwhile, and refuse that test its own port.
    const test::PlantedLock lock(freed, test::PlantedLock::Form::AsciiPid, ::getpid());
    ::close(master);
    ::close(slave);
    const std::unique_ptr<RouterLine> line = OpenPseudoTerminalLine();
    EXPECT_NE(line->devicePath().toStdString(), freed);
    SerialComm comm;
    comm.setDevice(line->devicePath());
    EXPECT_NO_THROW(comm.setIsOpen(true));
    EXPECT_TRUE(lock.intact()) << "another program's lock was touched";
}

}  // namespace
}  // namespace kvl
