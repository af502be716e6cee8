#pragma once

namespace kvl {

// A standard stream the caller closed (`>&-`, or a service that gives none) keeps its number
// taken, so that neither a port, a lock file nor the program's own pipes get 0, 1 or 2: what is
// printed (a warning of Qt's, a line of the companion's) never reaches a serial line or a pipe
// the program listens to. The stand-in is opened the other way round, so that reading the
// input or writing an output fails as it would have. Called first thing in main.
void HoldClosedStandardStreams();

}  // namespace kvl
