/*
 * Turns a port number into a device path by arithmetic alone, without asking whether the device
 * exists.
 */
#include "PortTable.h"

namespace kvl {

QString PortDevice(int portNumber) {
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNumber);
#else
    if (portNumber >= 1 && portNumber <= 32)
        return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
    if (portNumber >= 33 && portNumber <= 64) {
        return QStringLiteral("/dev/ttyUSB%1").arg(portNumber - 33);
    }
    if (portNumber >= 65 && portNumber <= 72) {
        return QStringLiteral("/dev/ttyACM%1").arg(portNumber - 65);
    }
    // The empty name tells the caller there is no such port; SerialComm::setPortNumber turns it
    // into an error.
    return {};
#endif
}

}  // namespace kvl
