#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Standard output for the tap, written from a thread of its own: a reader that stops reading
// (a paused pager, a stalled pipe) must not stop the event loop that passes bytes from one side
// to the other and reads them off the line before the driver's buffer overflows.
namespace kvl::cli {

class TapOutput {
  public:
    // The most text waiting to be written; entries past it are counted, not printed.
    static constexpr std::size_t kMostWaiting = std::size_t{4} << 20;

    // `failed` is called from the writing thread once standard output could not be written.
    explicit TapOutput(std::function<void()> failed);
    // Writes what waits (unless a signal or a failure ends that), then ends the thread.
    ~TapOutput();
    TapOutput(const TapOutput&) = delete;
    TapOutput& operator=(const TapOutput&) = delete;

    // One entry's text, its newline included.
    void write(std::string text);
    // Waits for the thread to write what waits and end; standard output is the caller's again.
    void finish();
    // Entries not printed because the reader fell more than kMostWaiting behind.
    std::uint64_t unprinted() const;

  private:
    void run();

    std::function<void()> failed_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> waiting_;
    std::size_t waitingBytes_ = 0;
    std::uint64_t unprinted_ = 0;
    bool finishing_ = false;
    std::thread thread_;
};

}  // namespace kvl::cli
