/*
 * Runs a program as a child process with its standard streams on pipes or files, and hands back
 * its output and how it ended. The pipe form starts the child in the constructor; every later wait
 * moves bytes from both pipes into two growing texts through one poll step, and finish() reads
 * what remains, then collects the exit status. The process id and the stored end status together
 * tell whether the child still has to be waited for, so that it is reaped only once. The free
 * functions cover runs that need no conversation.
 */
#include "CliProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace kvl::test {

namespace {

using Clock = std::chrono::steady_clock;

// Starts `program` with `args` and the standard streams `actions` set up (it destroys them);
// false when it could not start.
bool Spawn(const std::string& program, const std::vector<std::string>& args,
           posix_spawn_file_actions_t& actions, pid_t& pid) {
    // posix_spawn wants writable, null-terminated pointers, so the arguments are copied. The
    // pointers are taken only once the vector is complete, since growing it could move the
    // strings.
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    // The path is used as given, with no search through PATH, and the child gets the test's own
    // environment. An error comes back as the return value, not in errno.
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0;
}

// Never negative, because poll takes a negative timeout as waiting for ever. Part milliseconds are
// cut off: 0.9 ms left counts as 0.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Close-on-exec keeps these ends out of other children; a stray copy of a write end would hold
// back end of file. The copies made by dup2 for the child's streams do not carry the flag.
void MakePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, const std::string& input,
                       bool keepInputOpen, const std::string& program) {
    int in[2], out[2], err[2];
    MakePipe(in);
    MakePipe(out);
    MakePipe(err);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // Nothing else of the test goes along: a router end of a pseudo-terminal inherited by the
    // program would keep the line up after the test hangs it up.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // Our copies of the write ends are closed right after this, started or not: while one stayed
    // open, reading would never reach end of file.
    const bool spawned = Spawn(program, args, actions, pid_);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (!spawned) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error("cannot start " + program);
    }
    // The input fits the pipe; the read end stays open here until it is written, so that a
    // program that ends without reading it cannot make the write fail.
    in_ = in[1];
    writeInput(input);
    ::close(in[0]);
    // Closing gives the program end of input; otherwise the caller goes on with writeInput() and
    // ends it with closeInput().
    if (!keepInputOpen) closeInput();
}

// A pipe may take only part of the text, so each round goes on from `done`. Does nothing once the
// input is closed.
void CliProcess::writeInput(const std::string& text) {
    std::size_t done = 0;
    while (in_ >= 0 && done < text.size()) {
        const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

// The -1 makes a second call harmless; the destructor calls this too.
void CliProcess::closeInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

CliProcess::~CliProcess() {
    // Only a child not yet reaped is killed: after a wait its number may belong to another
    // process.
    if (pid_ > 0 && endStatus_ < 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
    closeInput();
}

// Returns whether a stream is still open, not whether anything came: a timeout also gives true, so
// callers must watch their own deadline.
bool CliProcess::readSome(int timeoutMs) {
    // A stream already closed stands here as -1, which poll skips.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    const int nfds = 2;
    if (out_ < 0 && err_ < 0) return false;
    if (::poll(fds, nfds, timeoutMs) <= 0) return true;
    for (int i = 0; i < nfds; ++i) {
        // A writer that closed with nothing left to read may report POLLHUP alone; the read then
        // returns 0 and the stream is closed below.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        std::string& text = i == 0 ? outText_ : errText_;
        int& fd = i == 0 ? out_ : err_;
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else {
            ::close(fd);
            fd = -1;
        }
    }
    return out_ >= 0 || err_ >= 0;
}

// `stream` refers to one of the texts readSome() appends to, so `done` sees it grow. Both pipes
// are emptied meanwhile, lest the program block on the one not waited for. Text collected earlier
// counts at once.
bool CliProcess::waitFor(const std::string& stream,
                         const std::function<bool(const std::string&)>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done(stream)) {
        const int left = MsLeft(deadline);
        if (left == 0 || !readSome(left)) return done(stream);
    }
    return true;
}

bool CliProcess::waitForOutput(const std::function<bool(const std::string&)>& done, int timeoutMs) {
    return waitFor(outText_, done, timeoutMs);
}

bool CliProcess::waitForError(const std::string& text, int timeoutMs) {
    return waitFor(
        errText_, [&text](const std::string& err) { return err.find(text) != std::string::npos; },
        timeoutMs);
}

// Text already read is kept, and finish() takes this stream as ended.
void CliProcess::closeOutput() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
}

bool CliProcess::waitForOutput(const std::string& text, int timeoutMs) {
    return waitForOutput(
        [&text](const std::string& out) { return out.find(text) != std::string::npos; }, timeoutMs);
}

void CliProcess::sendSignal(int signalNumber) {
    if (pid_ > 0) ::kill(pid_, signalNumber);
}

// Polls for the exit every 10 ms without reading, so a program that writes more than the pipe
// holds blocks and does not end. The status is stored for finish() and the destructor, which must
// not wait for the same child again.
bool CliProcess::endsWithOutputUnread(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (endStatus_ < 0 && pid_ > 0) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            endStatus_ = status;
            break;
        }
        if (MsLeft(deadline) == 0) return false;
        ::usleep(10000);
    }
    return endStatus_ >= 0;
}

// Reads before waiting, since a program stuck on a full pipe would never exit.
CliResult CliProcess::finish(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (MsLeft(deadline) > 0 && readSome(MsLeft(deadline))) {
    }
    CliResult result;
    int status = endStatus_;
    if (status < 0) {
        if (out_ >= 0 || err_ >= 0) ::kill(pid_, SIGKILL);  // still running at the deadline
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    // The exit code is set only when both streams ended. Exit 3 gives 3; an end by SIGKILL, signal
    // 9, gives 128 + 9 = 137.
    if (out_ < 0 && err_ < 0) {
        result.exitCode = WIFEXITED(status)     ? WEXITSTATUS(status)
                          : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                                : -1;
    }
    result.out = outText_;
    result.err = errText_;
    return result;
}

CliResult RunCli(const std::vector<std::string>& args, const std::string& input,
                 const std::string& program) {
    CliProcess process(args, input, false, program);
    return process.finish();
}

CliResult RunCliOnFile(const std::vector<std::string>& args, const std::string& input) {
    char dir[] = "/tmp/kvl-cli-input-XXXXXX";
    if (!::mkdtemp(dir)) throw std::runtime_error("no scratch directory");
    const std::string in = std::string(dir) + "/in";
    // The temporary stream is closed at the end of this statement, so the whole input is on disk
    // before the program starts.
    std::ofstream(in, std::ios::binary) << input;
    CliResult result = RunCliFrom(args, in);
    ::unlink(in.c_str());
    ::rmdir(dir);
    return result;
}

// With files for output nothing has to be drained while the program runs; the wait has no time
// limit.
CliResult RunCliFrom(const std::vector<std::string>& args, const std::string& in) {
    char dir[] = "/tmp/kvl-cli-output-XXXXXX";
    if (!::mkdtemp(dir)) throw std::runtime_error("no scratch directory");
    const std::string out = std::string(dir) + "/out", err = std::string(dir) + "/err";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT,
                                     0600);
    pid_t pid = -1;
    const bool spawned = Spawn(KVLRTR_CLI, args, actions, pid);
    int status = 0;
    CliResult result;
    if (spawned && ::waitpid(pid, &status, 0) == pid) {
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    auto contents = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    result.out = contents(out);
    result.err = contents(err);
    for (const std::string& path : {out, err}) ::unlink(path.c_str());
    ::rmdir(dir);
    return result;
}

// Returns the exit code, 128 plus the signal number, -1 when killed after 15 seconds, or -2 when
// it could not start.
int RunCliWithStreamsClosed(const std::vector<std::string>& args, const std::vector<int>& closed) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (std::find(closed.begin(), closed.end(), fd) != closed.end()) {
            // A closed number is the lowest free one, so with 1 closed the program's first open
            // may land on standard output.
            posix_spawn_file_actions_addclose(&actions, fd);
        } else {
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
        }
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = -1;
    if (!Spawn(KVLRTR_CLI, args, actions, pid)) return -2;
    int status = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        ::usleep(10'000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// A final newline adds no empty line, but empty lines between are kept: "a\n\nb\n" gives "a", "",
// "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Waits for the whole first line, so that a name read in part is never taken. The checks do not
// end the test: after a timeout it is marked failed and an empty name is returned.
std::string SimulatedDevice(CliProcess& router, int timeoutMs) {
    std::string device;
    EXPECT_TRUE(router.waitForOutput(
        [&](const std::string& out) {
            const std::size_t end = out.find('\n');
            if (end == std::string::npos) return false;
            device = out.substr(0, end);
            return true;
        },
        timeoutMs));
    EXPECT_EQ(device.rfind("/dev/", 0), 0u) << device;
    return device;
}

}  // namespace kvl::test
