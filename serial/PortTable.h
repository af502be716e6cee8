#pragma once

#include <QString>

#include <functional>

namespace kvl {

// The operator picks ports by number, 1 to 72. The number maps to a device by a fixed table:
//   Linux:   1-32 /dev/ttyS0-/dev/ttyS31, 33-64 /dev/ttyUSB0-/dev/ttyUSB31,
//            65-72 /dev/ttyACM0-/dev/ttyACM7
//   Windows: n is COMn.
inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 72;

QString PortDevice(int portNumber);

// Maps a port number to its device; the window and the companion use PortDevice, tests can
// point a port at a pseudo-terminal.
using PortResolver = std::function<QString(int portNumber)>;

}  // namespace kvl
