#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kvl {

// An exclusive lock on a serial device itself, held for as long as the port is open. The lock
// file beside it goes by device name and the tty's exclusive mode does not bind root, so a
// second program reaching the same device by another path (its /dev/pts name, a by-id link)
// would otherwise share the line and take its incoming bytes. The lock sits on the device,
// whatever path named it. It is taken on a descriptor of its own before the port is opened,
// so an opener that loses never touches the line settings of the one holding it.
class DeviceLock {
  public:
    enum class Outcome {
        Locked,         // the device is ours until release()
        HeldElsewhere,  // another opener holds the device
        NotATerminal,   // the device opened but is no terminal (/dev/zero): not a serial port
        Unchecked,      // the device cannot be opened here: the port's own open names the cause
    };

    DeviceLock() = default;
    ~DeviceLock() { release(); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    Outcome acquire(const QString& devicePath);
    void release();

  private:
    int descriptor_ = -1;
};

// The lock file other programs keep for a serial device, in the lock directory ser2net,
// minicom, the uucp tools and Qt Serial Port share: "LCK.." and the device name. Its owner
// writes its PID in it; a lock whose process still runs is that process's to remove.
struct LockFileState {
    enum class Status {
        Free,            // nothing in its place: the port may be opened
        Held,            // a running process holds it: pid, and program where /proc names it
        Unnamed,         // a file that names no process (damaged, empty, PID 0)
        Directory,       // a directory in its place
        Link,            // a symbolic link in its place: linkTarget, targetExists
        NotAFile,        // a FIFO, socket or device in its place
        Unreadable,      // it cannot be looked at or read: error
        StaleKept,       // its process has ended, but it cannot be removed: pid, error
        CannotCreate,    // it cannot be created: error (a full or read-only lock directory)
        NoLockDirectory  // no lock directory can be written: path is empty
    };

    Status status = Status::Free;
    QString path;
    qint64 pid = 0;
    QString program;
    QString linkTarget;
    bool targetExists = false;
    int error = 0;  // errno
};

// Where the lock file for the device goes: the lock directory and name Qt Serial Port uses
// (the first readable directory of the usual ones that holds one already or can be written),
// so that this check and the port's own lock look at the same file. Empty when there is none.
QString LockFilePath(const QString& devicePath);

// The lock files that may hold the device: that of the name it is opened by and, for a link (a
// by-id name), that of the device the link leads to, which a program opening the device by its
// own name keeps. The first is empty when no lock directory can be written.
QStringList LockFilePaths(const QString& devicePath);

// The PID a lock file's bytes name: ASCII decimal, padded or not, ending the first line or
// followed by more words (ser2net, minicom, the uucp tools, Qt), or a 4-byte native int (older
// programs). Nothing for bytes that name no process.
std::optional<qint64> LockFilePid(const QByteArray& contents);

// What is at path. A regular file naming a process that has ended is stale: it is removed, and
// the state is Free. A lock of a running process (one kill() finds, even one it may not signal)
// is never touched, nor is anything else found there. An empty path: no lock directory.
LockFileState CheckLockFile(const QString& path);

// After the port's own lock failed with nothing in the lock file's place: why a lock file
// cannot be made there (the errno of a trial creation, removed at once). Free if one can.
LockFileState TryCreatingLockFile(const QString& path);

}  // namespace kvl
