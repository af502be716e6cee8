#pragma once

#include <QSerialPort>
#include <QString>
#include <QStringView>

#include "SerialError.h"

// The words for a serial port that would not open, with the kind of each cause.
namespace kvl {

// How the user tries the open again, the last words of the advice: the window's Apply button
// unless the caller words it otherwise.
inline constexpr QStringView kRetryWithApply = u"press Apply again";

// Another program holds the device. name begins a sentence: "Port 3 (/dev/ttyS2)".
SerialError InUseFailure(const QString& name, QStringView retry = kRetryWithApply);

// Why the device would not open, from the error Qt gives and what the platform says about the
// device; settingsText is quoted when the device refused the settings.
SerialError OpenFailure(const QString& name, const QString& device,
                        QSerialPort::SerialPortError error, const QString& errorString,
                        const QString& settingsText, QStringView retry = kRetryWithApply);

}  // namespace kvl
