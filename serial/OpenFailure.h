#pragma once

#include <QSerialPort>
#include <QString>
#include <QStringView>

#include "DeviceLock.h"
#include "SerialError.h"

// The words for a serial port that would not open, with the kind of each cause.
namespace kvl {

// How the user tries the open again, the last words of the advice: the window's Apply button
// unless the caller words it otherwise.
inline constexpr QStringView kRetryWithApply = u"press Apply again";

// Another program holds the device. name begins a sentence: "Port 3 (/dev/ttyS2)".
SerialError InUseFailure(const QString& name, QStringView retry = kRetryWithApply);

// Another opener holds the device itself: named by its lock file, where that names a running
// program other than this one.
SerialError HeldDeviceFailure(const QString& name, const QString& device,
                              QStringView retry = kRetryWithApply);

// The device's lock file keeps the port from opening: lock tells its holder, or what is wrong
// with the file found in its place. Never called with a Free lock.
SerialError LockFailure(const QString& name, const LockFileState& lock,
                        QStringView retry = kRetryWithApply);

// What the device is when it exists and is no character device ("a named pipe", "a regular
// file"); empty for a character device or a path that names nothing.
QString NonDeviceKind(const QString& device);

// The device is not a serial port: kind says what it is ("a regular file"), or is empty for a
// character device that is no terminal (/dev/zero).
SerialError NotASerialPortFailure(const QString& name, const QString& kind);

// Why the device would not open, from the error Qt gives and what the platform says about the
// device; settingsText is quoted when the device refused the settings.
SerialError OpenFailure(const QString& name, const QString& device,
                        QSerialPort::SerialPortError error, const QString& errorString,
                        const QString& settingsText, QStringView retry = kRetryWithApply);

}  // namespace kvl
