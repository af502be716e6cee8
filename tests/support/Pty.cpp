#include "Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>
#include <vector>

#include "LockFile.h"

namespace kvl::test {

PtyPair::PtyPair() {
    int slave = -1;
    char name[256] = {};
    // Another test's program may close its line and only then remove the line's lock file,
    // while the kernel hands the freed number to the next pair made: a pair a lock file still
    // names is held aside while another is made, so that no test opens a line "in use".
    std::vector<std::pair<int, int>> heldAside;
    const auto letGo = [&heldAside] {
        for (const auto& [master, held] : heldAside) {
            ::close(master);
            ::close(held);
        }
    };
    for (;;) {
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
            letGo();
            throw std::runtime_error("openpty failed");
        }
        if (PortLockFile(name).empty() || heldAside.size() == 8) break;
        heldAside.emplace_back(master_, slave);
    }
    letGo();
    // Raw on both sides, so that no byte of a frame is translated or echoed.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    // Programs the test starts must not inherit the line: a router end kept open elsewhere
    // would keep the line up after the test hangs it up.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    slave_ = slave;
    devicePath_ = name;
}

PtyPair::~PtyPair() {
    closeRouterEnd();
}

void PtyPair::write(const ByteString& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take just part of the bytes, so the loop goes on from where the last one
        // stopped.
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0) throw std::runtime_error("write to the pty failed");
        done += static_cast<std::size_t>(n);
    }
}

// The result can be longer than count, since a chunk of up to 512 bytes is appended whole. With a
// timeout of 0 nothing is read.
ByteString PtyPair::read(std::size_t count, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    ByteString got;
    while (got.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        if (whileWaiting_) whileWaiting_();
        pollfd p{master_, POLLIN, 0};
        // With a callback set, a wait is cut to 5 ms so that the callback soon runs again; without
        // one, a single poll may use all the time left.
        const int slice =
            whileWaiting_ ? std::min<int>(static_cast<int>(left), 5) : static_cast<int>(left);
        const int ready = ::poll(&p, 1, slice);
        if (ready < 0) break;
        if (ready == 0) continue;
        char buffer[512];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

ByteString PtyPair::readFor(int ms) {
    // The largest size_t is a count that is not reached, so the read runs until the deadline or an
    // error.
    return read(static_cast<std::size_t>(-1), ms);
}

std::size_t PtyPair::unreadAtDevice() const {
    int waiting = 0;
    if (slave_ < 0 || ::ioctl(slave_, FIONREAD, &waiting) != 0) return 0;
    return static_cast<std::size_t>(waiting);
}

std::string PtyPair::lineSettings() const {
    termios tio{};
    if (::tcgetattr(slave_, &tio) != 0) return "unreadable";
    std::string text;
    switch (::cfgetospeed(&tio)) {
        case B300:
            text = "300";
            break;
        case B600:
            text = "600";
            break;
        case B1200:
            text = "1200";
            break;
        case B2400:
            text = "2400";
            break;
        case B4800:
            text = "4800";
            break;
        case B9600:
            text = "9600";
            break;
        case B19200:
            text = "19200";
            break;
        case B38400:
            text = "38400";
            break;
        case B57600:
            text = "57600";
            break;
        case B115200:
            text = "115200";
            break;
        default:
            text = "other";
            break;
    }
    // PARODD matters only when PARENB is set. At 9600 baud with no parity, eight data bits and one
    // stop bit the text grows as "9600", ",N", ",8", ",1".
    text += (tio.c_cflag & PARENB) ? ((tio.c_cflag & PARODD) ? ",O" : ",E") : ",N";
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            text += ",5";
            break;
        case CS6:
            text += ",6";
            break;
        case CS7:
            text += ",7";
            break;
        default:
            text += ",8";
            break;
    }
    text += (tio.c_cflag & CSTOPB) ? ",2" : ",1";
    return text;
}

void PtyPair::closeRouterEnd() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    // The -1 lets the destructor call this again after an explicit unplug without closing a
    // descriptor number that has since been reused.
    master_ = slave_ = -1;
}

}  // namespace kvl::test
