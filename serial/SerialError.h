#pragma once

#include <QString>

#include <stdexcept>

namespace kvl {

// What went wrong on a serial port, for code that acts on the cause rather than the words.
enum class SerialFault {
    NoSuchDevice,     // the port number has no device, none is selected, or the device is absent
    InUse,            // another program holds the device
    Permission,       // the user may not open the device
    Settings,         // the settings text is malformed or asks for what this platform cannot do
    Address,          // a network address that is malformed
    SettingsRefused,  // the device would not take the settings when the port opened
    OpenFailed,       // any other reason the port would not open
    NotOpen,          // a write to a port that is closed
    Backlog,          // a slow line: bytes still wait to go out
    WriteRefused,     // the driver refused the bytes
    LineLost,  // the port closed by itself: the adapter was unplugged or stopped answering, or
               // the network link was closed by its server or went silent
};

// A serial operation that could not be carried out. The description names the port, its
// device and the cause in plain words, ready to show to the operator.
class SerialError : public std::runtime_error {
  public:
    SerialError(SerialFault kind, const QString& description)
        : std::runtime_error(description.toStdString()), kind_(kind), description_(description) {}
    SerialFault kind() const { return kind_; }
    const QString& description() const { return description_; }

  private:
    SerialFault kind_;
    QString description_;
};

}  // namespace kvl
