#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kvl {

// While it lives, SIGINT, SIGTERM and SIGHUP (a hangup, unless it was ignored when the watch
// began, as under nohup) no longer end the program at once: each one calls
// `onSignal` from the event loop, so that the program can close its port (and with it the
// port's lock file) and finish its output. Only the first signal calls it; each later SIGINT
// or SIGTERM calls `onLaterSignal` when given (a second Ctrl+C for a program whose first one
// starts a wind-down that may take long), else is ignored, as a later hangup always is. Only
// one may exist at a time.
class SignalWatch {
  public:
    explicit SignalWatch(std::function<void()> onSignal, std::function<void()> onLaterSignal = {});
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // A descriptor that is readable from the first signal on, for a wait on something else
    // (a reader that stopped reading) to poll beside it; -1 while no watch lives.
    static int pendingDescriptor();
    // The number of the first signal caught, 0 while none came; it is known before the event
    // loop has turned, for a program about to do what a signal must prevent (write a frame).
    int caught() const;

  private:
    // Calls onLaterSignal once for each signal after the first that has come.
    void tellLaterSignals();

    struct Saved;
    std::function<void()> onLaterSignal_;
    std::unique_ptr<Saved> saved_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QSocketNotifier> laterNotifier_;
};

}  // namespace kvl
