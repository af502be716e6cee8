#pragma once

#include <string>

namespace kvl {

// Why the window could not be shown on the display that the environment and the command line
// name, as one line for standard error; empty when Qt can go ahead. Qt itself aborts with a
// backtrace when the X server named by DISPLAY does not answer, so this asks first.
std::string DisplayProblem(int argc, char* argv[]);

}  // namespace kvl
