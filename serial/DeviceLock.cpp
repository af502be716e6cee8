/*
 * Guards a serial device in two ways: an flock on the device node itself, kept through an open
 * descriptor, and a look at the LCK.. files that other programs leave by device name. Path
 * building feeds the check: a device path becomes one or two lock file paths, the file's bytes
 * become a PID, and the PID is probed to tell a live owner from a stale file. The lock file
 * functions share no state, while the flock lasts as long as its object holds the descriptor. On
 * Windows the same functions are stubs that report nothing found.
 */
#include "DeviceLock.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QtGlobal>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#endif

namespace kvl {

#ifndef Q_OS_WIN

DeviceLock::Outcome DeviceLock::acquire(const QString& devicePath) {
    // An flock belongs to the open file description, so an earlier lock of this same object on the
    // device would make the new attempt fail as held elsewhere.
    release();
    // Non-blocking: a modem line without carrier must not hold up the open.
    const int descriptor = ::open(QFile::encodeName(devicePath).constData(),
                                  O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return Outcome::Unchecked;
    if (::isatty(descriptor) == 0) {
        ::close(descriptor);
        return Outcome::NotATerminal;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Read before close(), which may overwrite errno.
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(descriptor);
        return heldElsewhere ? Outcome::HeldElsewhere : Outcome::Unchecked;
    }
    descriptor_ = descriptor;
    return Outcome::Locked;
}

void DeviceLock::release() {
    // -1 means nothing is held, so repeated calls, including the destructor's, do nothing.
    if (descriptor_ < 0) return;
    ::close(descriptor_);
    descriptor_ = -1;
}

QString LockFilePath(const QString& devicePath) {
    static const QStringList directories = {
        QStringLiteral("/var/lock"),
        QStringLiteral("/etc/locks"),
        QStringLiteral("/var/spool/locks"),
        QStringLiteral("/var/spool/uucp"),
        QStringLiteral("/tmp"),
        QStringLiteral("/var/tmp"),
        QStringLiteral("/var/lock/lockdev"),
        QStringLiteral("/run/lock"),
        QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    // "/dev/serial/by-id/x" becomes "serial/by-id/x", then "serial_by-id_x", and ends as
    // "/LCK..serial_by-id_x", one flat file name.
    QString name = devicePath.startsWith(QLatin1String("/dev/")) ? devicePath.mid(5) : devicePath;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.prepend(QLatin1String("/LCK.."));
    for (const QString& directory : directories) {
        const QString path = directory + name;
        const QFileInfo directoryInfo(directory);
        // An existing lock counts even in a directory this user cannot write; otherwise another
        // program's lock there would be passed over.
        if (directoryInfo.isReadable() && (QFile::exists(path) || directoryInfo.isWritable())) {
            return path;
        }
    }
    return {};
}

QStringList LockFilePaths(const QString& devicePath) {
    QStringList paths{LockFilePath(devicePath)};
    const QString device = QFileInfo(devicePath).canonicalFilePath();
    // The canonical path is empty when the device does not exist, and equal to the given one when
    // no link is involved; neither adds a second file.
    if (!device.isEmpty() && device != devicePath) {
        const QString path = LockFilePath(device);
        if (!path.isEmpty() && !paths.contains(path)) paths.append(path);
    }
    return paths;
}

std::optional<qint64> LockFilePid(const QByteArray& contents) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    qsizetype at = 0;
    while (at < contents.size() && (contents[at] == ' ' || contents[at] == '\t')) ++at;
    const qsizetype digits = at;
    qint64 pid = 0;
    // Stopping once the value passes INT_MAX keeps a long run of digits from overflowing the
    // 64-bit sum.
    while (at < contents.size() && contents[at] >= '0' && contents[at] <= '9' && pid <= INT_MAX) {
        pid = pid * 10 + (contents[at] - '0');
        ++at;
    }
    // Text is tried before binary: the four bytes "1234" are PID 1234, not a native int. "12x" is
    // not accepted, as the digits must end at a space, a line end or the end of the data.
    const bool ascii = at > digits && (at == contents.size() || isSpace(contents[at]));
    if (ascii) {
        if (pid <= 0 || pid > INT_MAX) return std::nullopt;
        return pid;
    }
    if (contents.size() == static_cast<qsizetype>(sizeof(int))) {
        int binary = 0;
        std::memcpy(&binary, contents.constData(), sizeof binary);
        if (binary > 0) return binary;
    }
    return std::nullopt;
}

namespace {

bool ProcessRuns(qint64 pid) {
    // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists under
    // another user. The PID must be positive, since kill() takes 0 and negative values as process
    // groups.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The command name /proc gives the process, printable characters only; empty if none.
QString ProgramOf(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    QString name;
    for (const char c : comm.read(64).trimmed()) {
        if (c >= 0x20 && c < 0x7f) name += QLatin1Char(c);
    }
    return name;
}

}  // namespace

LockFileState CheckLockFile(const QString& path) {
    LockFileState state;
    state.path = path;
    if (path.isEmpty()) {
        state.status = LockFileState::Status::NoLockDirectory;
        return state;
    }
    const QByteArray local = QFile::encodeName(path);
    struct stat info {};
    // lstat() looks at the link itself, so a symbolic link is reported and not followed.
    if (::lstat(local.constData(), &info) != 0) {
        if (errno != ENOENT) {
            state.status = LockFileState::Status::Unreadable;
            state.error = errno;
        }
        return state;
    }
    if (S_ISDIR(info.st_mode)) {
        state.status = LockFileState::Status::Directory;
        return state;
    }
    if (S_ISLNK(info.st_mode)) {
        state.status = LockFileState::Status::Link;
        char target[PATH_MAX];
        const ssize_t size = ::readlink(local.constData(), target, sizeof target);
        // readlink() writes no terminating zero, so the length comes from its result.
        if (size > 0) state.linkTarget = QFile::decodeName(QByteArray(target, size));
        struct stat targetInfo {};
        state.targetExists = ::stat(local.constData(), &targetInfo) == 0;
        return state;
    }
    if (!S_ISREG(info.st_mode)) {
        state.status = LockFileState::Status::NotAFile;
        return state;
    }
    // A lock is one short line; reading a little more is enough to tell it is something else.
    const int file = ::open(local.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        state.status = LockFileState::Status::Unreadable;
        state.error = errno;
        return state;
    }
    char bytes[256];
    const ssize_t size = ::read(file, bytes, sizeof bytes);
    const int readError = errno;
    ::close(file);
    if (size < 0) {
        state.status = LockFileState::Status::Unreadable;
        state.error = readError;
        return state;
    }
    // An empty file gives no bytes, hence no PID, and ends as Unnamed.
    const std::optional<qint64> pid = LockFilePid(QByteArray(bytes, size));
    if (!pid) {
        state.status = LockFileState::Status::Unnamed;
        return state;
    }
    state.pid = *pid;
    if (ProcessRuns(*pid)) {
        state.status = LockFileState::Status::Held;
        state.program = ProgramOf(*pid);
        return state;
    }
    // Left by a program that ended without removing it.
    if (::unlink(local.constData()) != 0 && errno != ENOENT) {
        state.status = LockFileState::Status::StaleKept;
        state.error = errno;
    }
    // After a stale file is removed the status is still the default Free, but pid keeps the ended
    // process's number.
    return state;
}

LockFileState TryCreatingLockFile(const QString& path) {
    if (path.isEmpty()) return CheckLockFile(path);
    const QByteArray local = QFile::encodeName(path);
    const int file =
        ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file >= 0) {
        ::close(file);
        ::unlink(local.constData());
        LockFileState free;
        free.path = path;
        return free;
    }
    // Something already stands at the path, so the answer is whatever the check finds there.
    if (errno == EEXIST) return CheckLockFile(path);
    LockFileState state;
    state.status = LockFileState::Status::CannotCreate;
    state.path = path;
    state.error = errno;
    return state;
}

#else

// A Windows serial port admits one opener at a time by itself, and keeps no lock files.
QStringList LockFilePaths(const QString&) {
    return {};
}

DeviceLock::Outcome DeviceLock::acquire(const QString&) {
    return Outcome::Unchecked;
}
void DeviceLock::release() {}

QString LockFilePath(const QString&) {
    return {};
}

std::optional<qint64> LockFilePid(const QByteArray&) {
    return std::nullopt;
}

LockFileState CheckLockFile(const QString&) {
    return {};
}

LockFileState TryCreatingLockFile(const QString&) {
    return {};
}

#endif

}  // namespace kvl
