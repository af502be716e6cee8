#include "DeviceLock.h"

#include <QtGlobal>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kvl {

#ifndef Q_OS_WIN

bool DeviceLock::acquire(const QString& devicePath) {
    release();
    // Non-blocking: a modem line without carrier must not hold up the open.
    const int descriptor =
        ::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return true;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(descriptor);
        return !heldElsewhere;
    }
    descriptor_ = descriptor;
    return true;
}

void DeviceLock::release() {
    if (descriptor_ < 0) return;
    ::close(descriptor_);
    descriptor_ = -1;
}

#else

// A Windows serial port admits one opener at a time by itself.
bool DeviceLock::acquire(const QString&) {
    return true;
}
void DeviceLock::release() {}

#endif

}  // namespace kvl
