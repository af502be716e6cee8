#pragma once

#include <QString>

namespace kvl {

// An exclusive lock on a serial device itself, held for as long as the port is open. The lock
// file beside it goes by device name and the tty's exclusive mode does not bind root, so a
// second program reaching the same device by another path (its /dev/pts name, a by-id link)
// would otherwise share the line and take its incoming bytes. The lock sits on the device,
// whatever path named it. It is taken on a descriptor of its own before the port is opened,
// so an opener that loses never touches the line settings of the one holding it.
class DeviceLock {
  public:
    DeviceLock() = default;
    ~DeviceLock() { release(); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // False only when another opener holds the device. A device that cannot be opened or
    // locked here gives true without a lock: the port's own open then reports the cause.
    bool acquire(const QString& devicePath);
    void release();

  private:
    int descriptor_ = -1;
};

}  // namespace kvl
