#pragma once

#include <QSerialPort>
#include <QString>

#include "SerialError.h"

// The words for a serial port that would not open, with the kind of each cause.
namespace kvl {

// Another program holds the device. name begins a sentence: "Port 3 (/dev/ttyS2)".
SerialError InUseFailure(const QString& name);

// Why the device would not open, from the error Qt gives and what the platform says about the
// device; settingsText is quoted when the device refused the settings.
SerialError OpenFailure(const QString& name, const QString& device,
                        QSerialPort::SerialPortError error, const QString& errorString,
                        const QString& settingsText);

}  // namespace kvl
