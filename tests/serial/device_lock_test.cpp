// The PID in a lock file as the programs that share a serial device write it, and the words
// for a lock file that cannot be made.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "DeviceLock.h"
#include "OpenFailure.h"

namespace kvl {
namespace {

QByteArray Native(int pid) {
    return QByteArray(reinterpret_cast<const char*>(&pid), sizeof pid);
}

TEST(LockFilePid, ReadsTheFormsOtherProgramsWrite) {
    struct Case {
        const char* what;
        QByteArray contents;
        std::optional<qint64> pid;
    };
    const Case cases[] = {
        {"padded, as ser2net and the uucp tools", "      1234\n", 1234},
        {"with program and user, as minicom", "      1234 minicom root\n", 1234},
        {"Qt's own: PID, program, host", "1234\nkvlrtr-cli\nrack-pc\n", 1234},
        {"no newline", "1234", 1234},
        {"a native int", Native(4321), 4321},
        {"a native int of PID 1", Native(1), 1},
        {"PID 0", "         0\n", std::nullopt},
        {"a negative PID", "     -1234\n", std::nullopt},
        {"a native negative int", Native(-5), std::nullopt},
        {"past any PID", "99999999999\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"blank", "          \n", std::nullopt},
        {"digits run into words", "1234abc\n", std::nullopt},
        {"damaged",
         "\x7f"
         "ELF\x02\x01\x01",
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LockFilePid(c.contents), c.pid) << c.what;
    }
}

// A full lock directory (or a read-only one) cannot be made on a test machine without a mount;
// the words the open gives for it are checked here.
TEST(LockFailure, ALockThatCannotBeCreatedNamesTheCause) {
    LockFileState lock;
    lock.status = LockFileState::Status::CannotCreate;
    lock.path = QStringLiteral("/var/lock/LCK..ttyS2");
    for (const auto& [error, words] : {std::pair{ENOSPC, "No space left on device"},
                                       std::pair{EROFS, "Read-only file system"}}) {
        lock.error = error;
        const SerialError failure = LockFailure(QStringLiteral("Port 3 (/dev/ttyS2)"), lock);
        EXPECT_EQ(failure.kind(), SerialFault::OpenFailed);
        EXPECT_EQ(failure.description(),
                  QStringLiteral("Port 3 (/dev/ttyS2) cannot be opened: its lock file "
                                 "/var/lock/LCK..ttyS2 cannot be created: %1.")
                      .arg(QLatin1String(words)));
    }
}

}  // namespace
}  // namespace kvl
