#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace kvl::test {

// How a run of the companion ended.
struct CliResult {
    int exitCode = -1;  // -1: it did not end in time and was killed; 128 + n: ended by signal n
    std::string out;
    std::string err;
};

// The companion (KVLRTR_CLI, or a copy of it at `program`) as a user runs it: a separate process
// with its standard input fed from `input` and its standard output and error collected.
class CliProcess {
  public:
    explicit CliProcess(const std::vector<std::string>& args, const std::string& input = {},
                        bool keepInputOpen = false, const std::string& program = KVLRTR_CLI);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Reads standard output until `done` holds for what has arrived so far, or `timeoutMs`
    // passed (or the process ended). Returns whether `done` held.
    bool waitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs = 5000);
    bool waitForOutput(const std::string& text, int timeoutMs = 5000);
    // The same for standard error.
    bool waitForError(const std::string& text, int timeoutMs = 5000);

    // Closes the reading end of standard output, as a reader that has gone away does
    // (`| head`): the program's next write meets a closed pipe.
    void closeOutput();

    void sendSignal(int signalNumber);
    // Waits up to `timeoutMs` for the process to end while its standard output stays unread,
    // as behind a reader that has stalled; true when it ended. finish() then collects it.
    bool endsWithOutputUnread(int timeoutMs);

    // With keepInputOpen: more standard input, as a script feeding the program line by line
    // writes it, and its end.
    void writeInput(const std::string& text);
    void closeInput();

    // Waits for the process to end, killing it after `timeoutMs`, and returns all it wrote.
    CliResult finish(int timeoutMs = 15000);

  private:
    // Reads what the pipes have within `timeoutMs`; false once both are closed.
    bool readSome(int timeoutMs);
    bool waitFor(const std::string& stream, const std::function<bool(const std::string&)>& done,
                 int timeoutMs);

    pid_t pid_ = -1;
    int endStatus_ = -1;  // the wait status, once endsWithOutputUnread saw the end
    int out_ = -1;
    int err_ = -1;
    int in_ = -1;  // the writing end, while kept open
    std::string outText_;
    std::string errText_;
};

// While it lives, a program started gets a file size limit of its own: the kernel ends a write
// that crosses it short and fails the next with EFBIG, as a filling disk does with ENOSPC, with
// no privilege needed. SIGXFSZ is ignored, or the limit would end the program instead.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        const rlimit limit{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        oldAction_ = ::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldAction_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    sighandler_t oldAction_ = SIG_DFL;
};

// A command line with more arguments after it: With({"send", "--ack"}, {"--read-ms", "200"}).
inline std::vector<std::string> With(std::vector<std::string> args,
                                     const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The first line the running companion prints, without its newline: the device of `simulate
// --pty`. Empty, with a test failure, when none came within the time or it is no device.
std::string SimulatedDevice(CliProcess& router, int timeoutMs = 10000);

// Runs the companion (or the copy at `program`) to its end.
CliResult RunCli(const std::vector<std::string>& args, const std::string& input = {},
                 const std::string& program = KVLRTR_CLI);

// Runs the companion to its end with `input` in a file on standard input, as `kvlrtr-cli … <
// file` does: for an input larger than a pipe holds, which the program reads while it writes.
CliResult RunCliOnFile(const std::vector<std::string>& args, const std::string& input);

// Runs the companion to its end with the file (or folder, or device) at `inputPath` opened
// as its standard input, as `kvlrtr-cli … < path` does.
CliResult RunCliFrom(const std::vector<std::string>& args, const std::string& inputPath);

// Runs the companion with the standard streams in `closed` closed (`>&- 2>&- <&-`, or a service
// manager that gives none) and the others on /dev/null; its exit status, or -1 when it did not
// end within 15 s (it is killed then).
int RunCliWithStreamsClosed(const std::vector<std::string>& args, const std::vector<int>& closed);

// What the companion printed, a line at a time, without the newlines; a last line without one
// counts too.
std::vector<std::string> Lines(const std::string& text);

}  // namespace kvl::test
