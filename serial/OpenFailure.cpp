#include "OpenFailure.h"

#include <QFileInfo>

#ifndef Q_OS_WIN
#include <unistd.h>

#include <cerrno>
#endif

#include "TextBytes.h"

namespace kvl {

SerialError InUseFailure(const QString& name, QStringView retry) {
    return {SerialFault::InUse,
            QStringLiteral("%1 cannot be opened: it is in use by another program. Close that "
                           "program, then %2.")
                .arg(name, retry)};
}

SerialError OpenFailure(const QString& name, const QString& device,
                        QSerialPort::SerialPortError error, const QString& errorString,
                        const QString& settingsText, QStringView retry) {
#ifndef Q_OS_WIN
    const QByteArray path = device.toLocal8Bit();
    const bool exists = QFileInfo::exists(device);
    if (!exists || error == QSerialPort::DeviceNotFoundError) {
        return {SerialFault::NoSuchDevice,
                QStringLiteral("%1 cannot be opened: there is no such device. Check the port "
                               "number, and that the adapter is plugged in.")
                    .arg(name)};
    }
    if (error == QSerialPort::PermissionError) {
        if (::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
            return {SerialFault::Permission,
                    QStringLiteral("%1 cannot be opened: permission denied. Add your user to the "
                                   "dialout group (sudo adduser $USER dialout), then log in "
                                   "again.")
                        .arg(name)};
        }
        return InUseFailure(name, retry);
    }
#else
    if (error == QSerialPort::DeviceNotFoundError) {
        return {SerialFault::NoSuchDevice,
                QStringLiteral("%1 cannot be opened: there is no such device. Check the port "
                               "number, and that the adapter is plugged in.")
                    .arg(name)};
    }
    if (error == QSerialPort::PermissionError) {
        return {SerialFault::InUse,
                QStringLiteral("%1 cannot be opened: it is in use by another program, or access "
                               "is denied. Close that program, then %2.")
                    .arg(name, retry)};
    }
#endif
    if (error == QSerialPort::UnsupportedOperationError) {
        return {SerialFault::SettingsRefused, QStringLiteral("%1 cannot use the settings %2: %3.")
                                                  .arg(name, Quoted(settingsText), errorString)};
    }
    return {SerialFault::OpenFailed,
            QStringLiteral("%1 cannot be opened: %2.").arg(name, errorString)};
}

}  // namespace kvl
