#include "TapOutput.h"

#include <utility>

#include "Output.h"

namespace kvl::cli {

TapOutput::TapOutput(std::function<void()> failed)
    : failed_(std::move(failed)), thread_([this] { run(); }) {}

TapOutput::~TapOutput() {
    finish();
}

void TapOutput::write(std::string text) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (finishing_) return;
        if (waitingBytes_ + text.size() > kMostWaiting) {
            ++unprinted_;
            return;
        }
        waitingBytes_ += text.size();
        waiting_.push_back(std::move(text));
    }
    wake_.notify_one();
}

void TapOutput::finish() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

std::uint64_t TapOutput::unprinted() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return unprinted_;
}

void TapOutput::run() {
    bool told = false;
    std::string text;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return finishing_ || !waiting_.empty(); });
            if (waiting_.empty()) return;  // finishing, and all is written
            text = std::move(waiting_.front());
            waiting_.pop_front();
            waitingBytes_ -= text.size();
        }
        // Only this thread writes standard output while it runs; after a failure (or a signal
        // while the reader did not read) WriteBytes writes nothing more.
        WriteBytes(text);
        if (!told && StandardOutputFailed()) {
            told = true;
            failed_();
        }
    }
}

}  // namespace kvl::cli
