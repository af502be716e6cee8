#pragma once

#include <functional>
#include <string>

#include "ByteString.h"

namespace kvl::test {

// A pseudo-terminal pair standing in for a router on a serial line: the program under test
// opens the device path (the slave side) as its serial port; the test reads and writes the
// master side, as the router would.
class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& devicePath() const { return devicePath_; }

    // Called while a read waits, so that the program under test, running in this same
    // process, can turn its event loop and put its bytes on the line.
    void setWhileWaiting(std::function<void()> idle) { whileWaiting_ = std::move(idle); }

    // The router sends these bytes.
    void write(const ByteString& bytes);
    // Reads until `count` bytes arrived or `timeoutMs` passed; returns what arrived.
    ByteString read(std::size_t count, int timeoutMs = 3000);
    // Everything that arrives within `ms` milliseconds.
    ByteString readFor(int ms);
    // How many bytes the router sent that the program has not read off the line yet.
    std::size_t unreadAtDevice() const;
    // The line settings the port was opened with, as a settings text such as "9600,N,8,1".
    std::string lineSettings() const;
    // Unplugs the line: closes the router's end.
    void closeRouterEnd();
    // The router's end itself, for a caller that watches it from its own event loop; -1 once
    // unplugged.
    int routerEnd() const { return master_; }

  private:
    int master_ = -1;
    int slave_ = -1;  // held open only to read the line settings back
    std::string devicePath_;
    std::function<void()> whileWaiting_;
};

}  // namespace kvl::test
