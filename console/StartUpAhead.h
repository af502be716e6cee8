#pragma once

#include <future>

#include "PortCatalog.h"

namespace kvl {

// What the window needs soon and can have before Qt is up, each read on a thread of its own
// while Qt connects to the display: fontconfig's configuration and font list, which Qt reads
// at the first text it measures, and the serial devices present, for the port list.
class StartUpAhead {
  public:
    StartUpAhead();

    // Lists the present devices: the first call gives the reading made ahead, each later one
    // reads again.
    PortLister ports() const { return ports_; }

    // Waits until fontconfig's list is read. Qt's first text measure reads it again in full,
    // alongside, if it finds it still being read; waiting costs less than that.
    void waitForFonts() const;

  private:
    std::future<void> fonts_;  // waited for on destruction, should the program end first
    PortLister ports_;
};

}  // namespace kvl
