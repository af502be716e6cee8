// A line kept busy at its own pace, for the benches that measure what a program spends on it.
#pragma once

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

namespace kvl::bench {

inline double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Writes `pattern` over and over at one end of a line, a chunk of `chunkBytes` every time the
// line's baud rate takes that long to carry it (ten bits a byte), from a thread of its own. The
// bytes written and the processor time the writing took, which is not the program's, are kept.
class PacedWriter {
  public:
    using Clock = std::chrono::steady_clock;

    PacedWriter(int fd, int baud, std::string pattern, std::size_t chunkBytes = 16)
        : fd_(fd), pattern_(std::move(pattern)), chunkBytes_(chunkBytes) {
        period_ = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(chunkBytes_) * 10.0 / baud));
        thread_ = std::thread([this] { run(); });
    }
    ~PacedWriter() { stop(); }
    PacedWriter(const PacedWriter&) = delete;
    PacedWriter& operator=(const PacedWriter&) = delete;

    // Stops writing; the processor time the writing took.
    double stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        return ownCpu_;
    }
    double ownCpu() const { return ownCpu_; }
    std::uint64_t sent() const { return sent_; }

  private:
    void run() {
        std::string chunk(chunkBytes_, '\0');
        std::size_t at = 0;
        auto next = Clock::now();
        while (!stop_) {
            for (char& c : chunk) c = pattern_[at++ % pattern_.size()];
            const auto n = ::write(fd_, chunk.data(), chunk.size());
            if (n > 0) sent_ += static_cast<std::uint64_t>(n);
            next += period_;
            std::this_thread::sleep_until(next);
        }
        ownCpu_ = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    }

    int fd_;
    std::string pattern_;
    std::size_t chunkBytes_;
    Clock::duration period_{};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    double ownCpu_ = 0;
};

}  // namespace kvl::bench
