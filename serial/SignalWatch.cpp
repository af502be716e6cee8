#include "SignalWatch.h"

#include <QtGlobal>

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace kvl {

#ifdef Q_OS_UNIX

namespace {

// The handler may only do what is safe inside a signal: it notes the first signal, and writes
// each one to a pipe whose read end the event loop watches. The signals after the first go to
// a second pipe too, which the event loop reads, so that each one is told on its own.
int gSignalPipe[2] = {-1, -1};
int gLaterPipe[2] = {-1, -1};
volatile std::sig_atomic_t gFirstSignal = 0;

extern "C" void NoteSignal(int signalNumber) {
    const bool later = gFirstSignal != 0;
    if (!later) gFirstSignal = signalNumber;
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
    // A hangup after the first signal is no one asking to leave sooner: a closed session sends
    // one from the shell and one from the kernel, or a SIGTERM and a hangup together.
    if (later && signalNumber != SIGHUP && gLaterPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t told = ::write(gLaterPipe[1], &byte, 1);
    }
    errno = savedErrno;
}

void MakeNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

struct SignalWatch::Saved {
    struct sigaction interrupt {};
    struct sigaction terminate {};
    struct sigaction hangup {};
    bool hangupWatched = false;
};

SignalWatch::SignalWatch(std::function<void()> onSignal, std::function<void()> onLaterSignal)
    : saved_(std::make_unique<Saved>()) {
    gFirstSignal = 0;
    if (::pipe(gSignalPipe) != 0) return;  // without a pipe the default actions stay
    MakeNonBlocking(gSignalPipe[0]);
    MakeNonBlocking(gSignalPipe[1]);
    if (onLaterSignal && ::pipe(gLaterPipe) == 0) {
        MakeNonBlocking(gLaterPipe[0]);
        MakeNonBlocking(gLaterPipe[1]);
        onLaterSignal_ = std::move(onLaterSignal);
        laterNotifier_ = std::make_unique<QSocketNotifier>(gLaterPipe[0], QSocketNotifier::Read);
        QObject::connect(laterNotifier_.get(), &QSocketNotifier::activated, laterNotifier_.get(),
                         [this] {
                             // The first signal's call comes first, even when both came
                             // before the event loop turned: that call tells these after it.
                             if (!notifier_->isEnabled()) tellLaterSignals();
                         });
    } else {
        gLaterPipe[0] = gLaterPipe[1] = -1;
    }
    notifier_ = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
    // The first signal is the one that counts: the pipe is left unread, so that it stays
    // readable for any wait that polls it after the event loop has been told.
    QSocketNotifier* notifier = notifier_.get();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [this, notifier, onSignal = std::move(onSignal)] {
                         notifier->setEnabled(false);
                         onSignal();
                         tellLaterSignals();
                     });
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &saved_->interrupt);
    ::sigaction(SIGTERM, &action, &saved_->terminate);
    // A hangup (the terminal or the session closed) ends the program as cleanly, unless the
    // one who started it chose to have it ignored (nohup).
    struct sigaction hangup {};
    if (::sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN) {
        saved_->hangupWatched = ::sigaction(SIGHUP, &action, &saved_->hangup) == 0;
    }
}

int SignalWatch::pendingDescriptor() {
    return gSignalPipe[0];
}

void SignalWatch::tellLaterSignals() {
    if (!laterNotifier_) return;
    unsigned char byte = 0;
    while (::read(gLaterPipe[0], &byte, 1) == 1) onLaterSignal_();
}

int SignalWatch::caught() const {
    return notifier_ ? static_cast<int>(gFirstSignal) : 0;
}

SignalWatch::~SignalWatch() {
    if (!notifier_) return;
    ::sigaction(SIGINT, &saved_->interrupt, nullptr);
    ::sigaction(SIGTERM, &saved_->terminate, nullptr);
    if (saved_->hangupWatched) ::sigaction(SIGHUP, &saved_->hangup, nullptr);
    notifier_.reset();
    laterNotifier_.reset();
    for (int* pipe : {gSignalPipe, gLaterPipe}) {
        if (pipe[0] < 0) continue;
        ::close(pipe[0]);
        ::close(pipe[1]);
        pipe[0] = pipe[1] = -1;
    }
}

#else

// Elsewhere Ctrl+C keeps its default action and ends the program.
struct SignalWatch::Saved {};
SignalWatch::SignalWatch(std::function<void()>, std::function<void()>) {}
SignalWatch::~SignalWatch() = default;
int SignalWatch::pendingDescriptor() {
    return -1;
}
int SignalWatch::caught() const {
    return 0;
}
void SignalWatch::tellLaterSignals() {}

#endif

}  // namespace kvl
