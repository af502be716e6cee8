// kvlrtr-cli and the lock files other programs keep for a serial device: a lock of a running
// program turns the port away and is left as it is, a lock left by a program that ended is
// cleared, and whatever else sits in a lock file's place is named for what it is.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "CliProcess.h"
#include "LockFile.h"
#include "Pty.h"
#include "Ser2Net.h"

namespace kvl::test {
namespace {

// The PID goes right-aligned into ten columns with a newline behind it: 4321 becomes six blanks,
// "4321" and "\n", eleven bytes. The ser2net test compares a real lock with this byte for byte, so
// a change of width breaks it.
std::string Padded(pid_t pid) {
    char text[32];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

// Gives what follows "cannot be opened: " in the message; callers add the program name, the device
// and the final newline.
std::string HeldBy(pid_t pid, const std::string& lockPath) {
    const std::string program = ProgramOf(pid);
    // ProgramOf can come back empty, and the message then says "another program" but still gives
    // the PID.
    return "it is in use by " + (program.empty() ? std::string("another program") : program) +
           " (PID " + std::to_string(pid) + "), which holds its lock file " + lockPath +
           ". Close that program, then run the command again.";
}

struct LiveLockCase {
    const char* name;
    bool pidOne;  // PID 1 rather than a process of the test's own
    // Fills the caller's optional instead of returning a lock, so the lock lives as long as the
    // test does. It has to leave the optional filled: the test dereferences it unchecked.
    std::function<void(const std::string& device, pid_t pid, std::optional<PlantedLock>&)> plant;
};

class CliLiveLock : public ::testing::TestWithParam<LiveLockCase> {};

// The lock stays as the other program wrote it, and not a byte reaches the router.
TEST_P(CliLiveLock, RefusesThePortAndLeavesTheLock) {
    PtyPair router;
    // Declared ahead of the lock, so it is destroyed after it: the process named in the lock is
    // there for as long as the lock is. It stays empty for PID 1, which needs no process of the
    // test's own.
    std::optional<LiveProcess> holder;
    if (!GetParam().pidOne) holder.emplace();
    const pid_t pid = holder ? holder->pid() : 1;
    std::optional<PlantedLock> lock;
    GetParam().plant(router.devicePath(), pid, lock);

    const CliResult result = RunCli({"send", "--device", router.devicePath()});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_EQ(result.out, "");
    // The whole of standard error is compared, so a second line or a different wording fails too.
    EXPECT_EQ(result.err, "kvlrtr-cli: " + router.devicePath() +
                              " cannot be opened: " + HeldBy(pid, lock->path()) + "\n");
    EXPECT_TRUE(lock->intact()) << lock->path() << " was changed or removed";
    // RunCli has returned an exit code by now, so a frame the program sent would already be
    // waiting here.
    EXPECT_EQ(router.readFor(200), "") << "a frame reached a line another program holds";
}

// The last argument turns each case's name into a part of the test's name, as in
// Forms/CliLiveLock.RefusesThePortAndLeavesTheLock/OfPidOne. GoogleTest needs these names unique
// and made of letters and digits, without blanks.
INSTANTIATE_TEST_SUITE_P(
    Forms, CliLiveLock,
    ::testing::Values(
        LiveLockCase{"AsSer2NetWritesIt", false,
                     [](const std::string& device, pid_t pid, std::optional<PlantedLock>& lock) {
                         lock.emplace(device, PlantedLock::Form::AsciiPid, pid);
                     }},
        LiveLockCase{"OfPidOne", true,
                     [](const std::string& device, pid_t pid, std::optional<PlantedLock>& lock) {
                         // For an ordinary user, signal 0 to PID 1 fails with EPERM although the
                         // process runs. A check that took any failure for an ended program would
                         // clear this lock.
                         lock.emplace(device, PlantedLock::Form::AsciiPid, pid);
                     }},
        LiveLockCase{"AsABinaryPid", false,
                     [](const std::string& device, pid_t pid, std::optional<PlantedLock>& lock) {
                         lock.emplace(device, PlantedLock::Form::BinaryPid, pid);
                     }},
        LiveLockCase{"AsMinicomWritesIt", false,
                     [](const std::string& device, pid_t pid, std::optional<PlantedLock>& lock) {
                         std::string text = Padded(pid);
                         // size() - 1 is the place of the newline, so the words land between the
                         // PID and the line's end: "      4321 minicom root\n". Reading the PID
                         // must stop at the blank behind the digits.
                         text.insert(text.size() - 1, " minicom root");
                         lock.emplace(device, text);
                     }}),
    [](const ::testing::TestParamInfo<LiveLockCase>& info) { return info.param.name; });

// minicom on /dev/ttyUSB0 keeps LCK..ttyUSB0; opening the adapter by its by-id link must find
// that lock too, not only the link's own.
TEST(CliDeviceLock, LockOfTheDeviceHoldsItThroughALink) {
    PtyPair router;
    const LiveProcess holder;
    // Planted for the device itself, not for the link made next; the link's own lock path stays
    // empty.
    const PlantedLock lock(router.devicePath(), PlantedLock::Form::AsciiPid, holder.pid());
    const DeviceLink link(router.devicePath());
    const CliResult result = RunCli({"send", "--device", link.path()});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    // The message names the port as the user gave it, by the link, but the lock file by the
    // device's name, since that is the file in the way.
    EXPECT_EQ(result.err, "kvlrtr-cli: " + link.path() +
                              " cannot be opened: " + HeldBy(holder.pid(), lock.path()) + "\n");
    EXPECT_TRUE(lock.intact()) << lock.path() << " was changed or removed";
    EXPECT_EQ(router.readFor(200), "") << "a frame reached a line another program holds";
}

// A program that crashed leaves its lock behind: that one is stale, goes, and the frame is sent.
TEST(CliDeviceLock, LockOfAnEndedProgramIsClearedAndThePortOpens) {
    for (const PlantedLock::Form form :
         {PlantedLock::Form::AsciiPid, PlantedLock::Form::BinaryPid}) {
        SCOPED_TRACE(form == PlantedLock::Form::AsciiPid ? "ascii" : "binary");
        PtyPair router;
        // The PID is one that has ended, so the lock has the same form as a live one and differs
        // in its owner alone.
        const PlantedLock lock(router.devicePath(), form, EndedProcessId());
        const CliResult result = RunCli({"send", "--device", router.devicePath()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out.rfind("sent: ", 0), 0u) << result.out;
        // The program has already exited; the twelve bytes it wrote wait in the pseudo-terminal
        // until they are read here.
        EXPECT_EQ(router.read(12), "@ X:012/0,0\r");
        // Nothing may sit at the path after the run, be it the stale lock or one the program put
        // there for itself.
        EXPECT_NE(::access(lock.path().c_str(), F_OK), 0) << lock.path() << " was left behind";
    }
}

// Returns a connected socket, which the caller closes, or -1. Just the port is taken from the
// address, the digits behind its last colon; the connection goes to the loopback address whatever
// host is written there.
int ConnectTo(const QString& address) {
    const int port = address.section(':', -1).toInt();
    // SOCK_CLOEXEC keeps the connection out of the programs the test starts later, so closing it
    // here really ends it.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket() needs no check of its own: connect on descriptor -1 fails as well and ends
    // in the same -1.
    if (::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(client);
        return -1;
    }
    return client;
}

// A file that cannot be opened reads as an empty string.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ser2net takes a device's lock when a client connects to its port, and writes it as the uucp
// tools do (it leaves devices named under /dev/pts unlocked, so the device here is named by a
// link, as a by-id name names an adapter).
TEST(CliDeviceLock, PortHeldBySer2NetIsRefused) {
    PtyPair router;
    const DeviceLink link(router.devicePath());
    Ser2Net server(QString::fromStdString(link.path()));
    ASSERT_TRUE(server.ok()) << server.failure().toStdString();
    // Kept open until the end of the test, so that the server still has its client, and with it
    // the device, while the command runs.
    const int client = ConnectTo(server.rawAddress());
    ASSERT_GE(client, 0) << "cannot connect to " << server.rawAddress().toStdString();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string lockPath = PortLockPath(link.path());
    // The kernel completes a connection before the server accepts it, so the lock can appear some
    // time after connect returns. The steady clock keeps the ten seconds true if the wall clock is
    // set meanwhile.
    while (::access(lockPath.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The loop ends on the lock or on the deadline; this tells the two apart.
    ASSERT_EQ(::access(lockPath.c_str(), F_OK), 0) << "ser2net took no lock for " << link.path();
    const pid_t serverPid = static_cast<pid_t>(server.processId());
    const std::string written = Contents(lockPath);
    EXPECT_EQ(written, Padded(serverPid));

    const CliResult result = RunCli({"send", "--device", link.path()});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_EQ(result.err, "kvlrtr-cli: " + link.path() +
                              " cannot be opened: " + HeldBy(serverPid, lockPath) + "\n");
    // This lock is the server's and no PlantedLock, so its bytes from before the run stand in for
    // intact(). A removed lock would read as empty and fail here too.
    EXPECT_EQ(Contents(lockPath), written) << "ser2net's lock was touched";
    EXPECT_EQ(router.readFor(200), "") << "a frame reached the line ser2net holds";
    ::close(client);
}

// A device path and whatever is in its lock file's place.
struct Scene {
    PtyPair router;
    // Initialized from router, which therefore has to be declared above it. A case may put another
    // path here, and the command is run on that one.
    std::string device = router.devicePath();
    std::optional<PlantedLock> lock;
    std::optional<DeviceLink> link;
    std::string directory;  // for files made here
    // Runs before the members are destroyed. The file goes first, since rmdir removes empty
    // directories only; with no directory made there is nothing to do.
    ~Scene() {
        if (directory.empty()) return;
        std::remove((directory + "/line").c_str());
        ::rmdir(directory.c_str());
    }
    // Makes the directory but not the file: the case decides what "line" becomes. Call it once per
    // scene, as the destructor removes just the last directory.
    std::string fileHere() {
        char pattern[] = "/tmp/kvl-device-XXXXXX";
        // mkdtemp writes the final name into the array. On failure the directory member stays
        // empty, so the destructor touches nothing.
        if (::mkdtemp(pattern) == nullptr) return {};
        directory = pattern;
        return directory + "/line";
    }
};

struct CauseCase {
    const char* name;
    // Sets the scene; returns the cause the message must give after "cannot be opened: ".
    std::function<std::string(Scene&)> set;
};

class CliOpenCause : public ::testing::TestWithParam<CauseCase> {};

TEST_P(CliOpenCause, NamesTheRealCause) {
    Scene scene;
    // Must run before scene.device is read below, because several cases change it.
    const std::string cause = GetParam().set(scene);
    const CliResult result = RunCli({"send", "--device", scene.device});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "kvlrtr-cli: " + scene.device + " cannot be opened: " + cause + "\n");
    // Cases about the device itself plant no lock, and there is nothing to compare then.
    if (scene.lock) {
        EXPECT_TRUE(scene.lock->intact()) << scene.lock->path() << " was changed";
    }
    EXPECT_EQ(scene.router.readFor(100), "");
}

// Ends the causes where something sits in the lock file's place. The name that is too long goes
// without it, as no file is there to remove.
const std::string kRemoveIt = "If no program uses the port, remove it, then run the command again.";

INSTANTIATE_TEST_SUITE_P(
    Cases, CliOpenCause,
    ::testing::Values(CauseCase{"LockPathIsADirectory",
                                [](Scene& s) {
                                    s.lock.emplace(s.device, PlantedLock::Form::Directory);
                                    return "its lock file " + s.lock->path() + " is a directory. " +
                                           kRemoveIt;
                                }},
                      CauseCase{"LockIsADanglingLink",
                                [](Scene& s) {
                                    // Calls that follow links, such as stat, report this path as
                                    // missing, as if no lock were there; the expected message
                                    // names the link and its target instead.
                                    s.lock.emplace(s.device, PlantedLock::Form::DanglingLink);
                                    return "its lock file " + s.lock->path() + " is a link to " +
                                           s.lock->path() + ".kvl-nowhere, which does not exist. " +
                                           kRemoveIt;
                                }},
                      CauseCase{"LockOfGarbage",
                                [](Scene& s) {
                                    // The literal is split after \x7f because a hex escape takes
                                    // in the hex digits that follow it, and the E of "ELF" is one.
                                    s.lock.emplace(s.device, std::string("\x7f"
                                                                         "ELF\x02\x01 garbage\n"));
                                    return "its lock file " + s.lock->path() +
                                           " does not name the program that holds it. " + kRemoveIt;
                                }},
                      CauseCase{"LockNamingPidZero",
                                [](Scene& s) {
                                    // Zero parses as a number but is no program's PID: kill(0,
                                    // ...) addresses the caller's own process group and would
                                    // succeed. The case expects the same cause as for garbage.
                                    s.lock.emplace(s.device, Padded(0));
                                    return "its lock file " + s.lock->path() +
                                           " does not name the program that holds it. " + kRemoveIt;
                                }},
                      CauseCase{"LockNameTooLongForTheLockDirectory",
                                [](Scene& s) {
                                    // A file name may have 255 bytes on Linux. The link's name
                                    // still fits, but the lock's name adds a prefix to it and goes
                                    // over, so the system answers ENAMETOOLONG.
                                    s.link.emplace(s.device, std::string(250, 'r'));
                                    s.device = s.link->path();
                                    return "its lock file " + PortLockPath(s.device) +
                                           " cannot be read: File name too long.";
                                }},
                      CauseCase{"DeviceIsAFifo",
                                [](Scene& s) {
                                    // Opening a named pipe for one direction waits for the other
                                    // end, and nobody opens it here. The program has to name the
                                    // cause without getting stuck.
                                    s.device = s.fileHere();
                                    ::mkfifo(s.device.c_str(), 0600);
                                    return std::string("it is not a serial port (a named pipe).");
                                }},
                      CauseCase{"DeviceIsARegularFile",
                                [](Scene& s) {
                                    s.device = s.fileHere();
                                    // The temporary stream is closed at the end of the statement,
                                    // so the text is in the file before the command runs.
                                    std::ofstream(s.device) << "not a port\n";
                                    return std::string("it is not a serial port (a regular file).");
                                }},
                      CauseCase{"DeviceIsDevZero",
                                [](Scene& s) {
                                    // This device opens and reads without trouble, so a successful
                                    // open proves nothing; terminal calls on it fail with ENOTTY.
                                    s.device = "/dev/zero";
                                    return std::string(
                                        "it is not a serial port (a device that is no terminal).");
                                }}),
    [](const ::testing::TestParamInfo<CauseCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kvl::test
