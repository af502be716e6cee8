/*
 * Turns a failed attempt to open a serial port into a SerialError whose fault kind callers can act
 * on and whose message tells the user the cause and often the remedy. The general entry takes Qt's
 * error code and, outside Windows, examines the device and its lock file to tell apart causes that
 * Qt reports alike. Lock file states are worded in one place, shared by that path and by the one
 * for a device already known to be held. The retry text is a phrase that completes "then ...", so
 * it must read well in mid-sentence.
 */
#include "OpenFailure.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "TextBytes.h"

namespace kvl {

// The fallback when no particular holder can be named.
SerialError InUseFailure(const QString& name, QStringView retry) {
    return {SerialFault::InUse,
            QStringLiteral("%1 cannot be opened: it is in use by another program. Close that "
                           "program, then %2.")
                .arg(name, retry)};
}

// Looks through the device's possible lock files for one that names the holder, and the first
// match decides the message. A lock held by this process itself is passed over, since it would not
// name another program. With no match the message just says that some other program has the port.
SerialError HeldDeviceFailure(const QString& name, const QString& device, QStringView retry) {
    for (const QString& path : LockFilePaths(device)) {
        const LockFileState lock = CheckLockFile(path);
        if (lock.status == LockFileState::Status::Held &&
            lock.pid != QCoreApplication::applicationPid()) {
            return LockFailure(name, lock, retry);
        }
    }
    return InUseFailure(name, retry);
}

// Gives each lock state its own sentence. A held lock is reported as InUse; the states worded
// through cause are reported as OpenFailed, because closing another program is not the known
// remedy for them.
SerialError LockFailure(const QString& name, const LockFileState& lock, QStringView retry) {
    using Status = LockFileState::Status;
    // Ends with its own full stop, so the messages that put it last add none.
    const QString removeIt =
        QStringLiteral("If no program uses the port, remove it, then %1.").arg(retry);
    // Name and words are filled in by a single arg call, so a percent sign in a path inside words
    // is not taken for a placeholder.
    const auto cause = [&](const QString& words) {
        return SerialError(SerialFault::OpenFailed,
                           QStringLiteral("%1 cannot be opened: %2").arg(name, words));
    };
    const auto lockFile = [&] { return QStringLiteral("its lock file %1").arg(lock.path); };
    // Worked out for every state, but used only by those where a system call's error explains the
    // trouble: unreadable, stale but kept, and cannot be created.
    const QString why = QString::fromLocal8Bit(std::strerror(lock.error));
    switch (lock.status) {
        case Status::Held:
            return {
                SerialFault::InUse,
                QStringLiteral("%1 cannot be opened: it is in use by %2 (PID %3), which "
                               "holds %4. Close that program, then %5.")
                    .arg(name,
                         lock.program.isEmpty() ? QStringLiteral("another program") : lock.program,
                         QString::number(lock.pid), lockFile(), retry)};
        case Status::Unnamed:
            return cause(QStringLiteral("%1 does not name the program that holds it. %2")
                             .arg(lockFile(), removeIt));
        case Status::Directory:
            return cause(QStringLiteral("%1 is a directory. %2").arg(lockFile(), removeIt));
        case Status::Link:
            // A dangling link gets its own sentence, since naming the target alone would suggest
            // that something is there.
            if (!lock.targetExists) {
                return cause(QStringLiteral("%1 is a link to %2, which does not exist. %3")
                                 .arg(lockFile(), lock.linkTarget, removeIt));
            }
            return cause(QStringLiteral("%1 is a link to %2, not a lock file. %3")
                             .arg(lockFile(), lock.linkTarget, removeIt));
        case Status::NotAFile:
            return cause(QStringLiteral("%1 is not a regular file. %2").arg(lockFile(), removeIt));
        case Status::Unreadable:
            return cause(QStringLiteral("%1 cannot be read: %2.").arg(lockFile(), why));
        case Status::StaleKept:
            return cause(QStringLiteral("%1 is left from PID %2, which has ended, but it cannot "
                                        "be removed: %3.")
                             .arg(lockFile(), QString::number(lock.pid), why));
        case Status::CannotCreate:
            return cause(QStringLiteral("%1 cannot be created: %2.").arg(lockFile(), why));
        case Status::NoLockDirectory:
            return cause(QStringLiteral("no lock directory (such as /var/lock) can be written."));
        // A free lock explains nothing, so this leaves the switch for the general in-use message.
        case Status::Free:
            break;
    }
    return InUseFailure(name, retry);
}

// Names what the path is when it is not a character device. The empty result covers several cases:
// a character device, a path that stat cannot examine, and any path on Windows. An empty string
// therefore does not prove that the path is a serial port.
QString NonDeviceKind(const QString& device) {
#ifndef Q_OS_WIN
    struct stat info {};
    // stat follows symbolic links, so a link to a serial device is judged by the device it leads
    // to.
    if (::stat(QFile::encodeName(device).constData(), &info) != 0) return {};
    if (S_ISCHR(info.st_mode)) return {};
    if (S_ISFIFO(info.st_mode)) return QStringLiteral("a named pipe");
    if (S_ISREG(info.st_mode)) return QStringLiteral("a regular file");
    if (S_ISDIR(info.st_mode)) return QStringLiteral("a directory");
    if (S_ISSOCK(info.st_mode)) return QStringLiteral("a socket");
    if (S_ISBLK(info.st_mode)) return QStringLiteral("a block device");
    return QStringLiteral("not a device");
#else
    Q_UNUSED(device);
    return {};
#endif
}

// An empty kind is what NonDeviceKind gives for a character device, so the message then says that
// the device is no terminal.
SerialError NotASerialPortFailure(const QString& name, const QString& kind) {
    return {SerialFault::OpenFailed,
            QStringLiteral("%1 cannot be opened: it is not a serial port (%2).")
                .arg(name, kind.isEmpty() ? QStringLiteral("a device that is no terminal") : kind)};
}

SerialError OpenFailure(const QString& name, const QString& device,
                        QSerialPort::SerialPortError error, const QString& errorString,
                        const QString& settingsText, QStringView retry) {
#ifndef Q_OS_WIN
    const QByteArray path = device.toLocal8Bit();
    const bool exists = QFileInfo::exists(device);
    // Checked before anything else, so a path that does not exist is reported as such whatever
    // error Qt gave.
    if (!exists || error == QSerialPort::DeviceNotFoundError) {
        return {SerialFault::NoSuchDevice,
                QStringLiteral("%1 cannot be opened: there is no such device. Check the port "
                               "number, and that the adapter is plugged in.")
                    .arg(name)};
    }
    if (error == QSerialPort::PermissionError) {
        // Qt gives PermissionError both for missing rights and for a port that is locked, so the
        // rights are tested directly. errno is read only after access has failed, when it holds
        // that call's reason; failures other than EACCES go on to the lock check.
        if (::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
            return {SerialFault::Permission,
                    QStringLiteral("%1 cannot be opened: permission denied. Add your user to the "
                                   "dialout group (sudo adduser $USER dialout), then log in "
                                   "again.")
                        .arg(name)};
        }
        // The port's own lock failed: the lock file says why, or a trial of making one does.
        LockFileState lock = CheckLockFile(LockFilePath(device));
        // Free here means that no lock file stands in the way now, so making one is tried to bring
        // out the obstacle, such as a directory that cannot be written.
        if (lock.status == LockFileState::Status::Free) lock = TryCreatingLockFile(lock.path);
        if (lock.status != LockFileState::Status::Free) return LockFailure(name, lock, retry);
        // The lock file gives no cause either, which leaves another program using the port as the
        // explanation.
        return InUseFailure(name, retry);
    }
#else
    if (error == QSerialPort::DeviceNotFoundError) {
        return {SerialFault::NoSuchDevice,
                QStringLiteral("%1 cannot be opened: there is no such device. Check the port "
                               "number, and that the adapter is plugged in.")
                    .arg(name)};
    }
    // No rights or lock file are examined in this branch, so one message has to cover both causes.
    if (error == QSerialPort::PermissionError) {
        return {SerialFault::InUse,
                QStringLiteral("%1 cannot be opened: it is in use by another program, or access "
                               "is denied. Close that program, then %2.")
                    .arg(name, retry)};
    }
#endif
    // The device was reached but refused the settings, so the message quotes the settings text for
    // the user to correct.
    if (error == QSerialPort::UnsupportedOperationError) {
        return {SerialFault::SettingsRefused, QStringLiteral("%1 cannot use the settings %2: %3.")
                                                  .arg(name, Quoted(settingsText), errorString)};
    }
    // Any other error passes on Qt's own wording, with the full stop added here.
    return {SerialFault::OpenFailed,
            QStringLiteral("%1 cannot be opened: %2.").arg(name, errorString)};
}

}  // namespace kvl
