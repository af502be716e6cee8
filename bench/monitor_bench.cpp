// kvlrtr-cli monitor beside cat: how fast each passes bytes from a pseudo-terminal to
// /dev/null. The harness writes every byte value in turn into the router's end and stops the
// clock when the reader has taken everything off the line.
//   build/bin/monitor_bench [--mib N] [--rounds N]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Pty.h"
#include "Spread.h"

// Times two readers in alternate rounds, each run with a fresh child process on a new
// pseudo-terminal, then prints the median rates and their ratio. main names the line by the
// placeholder @DEVICE@; MiBPerSecond replaces it with the real path, spawns the reader, gives it
// time to open the device, and only then starts the clock. Starting and ending the child stay
// outside the measured time.
extern char** environ;

namespace {

double NowS() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Cuts the running executable's path at its last slash, so kvlrtr-cli is found beside this program
// whatever the working directory. readlink adds no terminating null, hence the length from n.
std::string OwnDirectory() {
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string dir(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return dir.substr(0, dir.rfind('/'));
}

// True once the process holds the device open.
bool HoldsOpen(pid_t pid, const std::string& device) {
    // Each entry here is a link to what the process has open, so comparing its text with the
    // device path is enough. Numbers not in use make readlink fail and are passed over.
    const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd = 0; fd < 64; ++fd) {
        char target[512] = {};
        const std::string link = fdDir + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && device == std::string(target, static_cast<std::size_t>(n))) return true;
    }
    return false;
}

// One run: start the reader on the line, pour `bytes` into it, wait until the line is empty.
double MiBPerSecond(std::vector<std::string> command, std::size_t bytes) {
    const kvl::test::PtyPair line;
    const std::string& name = line.devicePath();
    for (std::string& word : command) {
        if (word == "@DEVICE@") word = name;
    }
    std::vector<char*> argv;
    // These pointers lead into the strings of command, so the device path has to be filled in
    // before this and the strings left alone until the spawn.
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 2000 && !HoldsOpen(pid, name); ++i) ::usleep(1000);
    ::usleep(50000);  // let it reach its read loop

    std::vector<char> block(65536);
    // The cast wraps every 256 steps, so the block holds each byte value 256 times.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i);
    const double start = NowS();
    std::size_t sent = 0;
    while (sent < bytes) {
        const ssize_t n =
            ::write(line.routerEnd(), block.data(), std::min(block.size(), bytes - sent));
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    // Ends after three empty looks in a row; waiting bytes start the count again. Looks of 0, 0,
    // 512, 0, 0, 0 end at the sixth.
    for (int quiet = 0; quiet < 3;) {
        const std::size_t waiting = line.unreadAtDevice();
        quiet = waiting == 0 ? quiet + 1 : 0;
        if (waiting != 0 || quiet < 3) ::usleep(200);
    }
    const double seconds = NowS() - start;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Counts the bytes the line accepted, which a failed write can leave below the number asked
    // for.
    return sent / (1024.0 * 1024.0) / seconds;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::size_t mib = 32;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--mib") == 0) mib = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    const std::string cli = OwnDirectory() + "/kvlrtr-cli";
    std::vector<double> monitor, cat;
    for (int round = 0; round < rounds; ++round) {
        // The shift turns MiB into bytes: 32 becomes 33554432.
        monitor.push_back(MiBPerSecond({cli, "monitor", "--device", "@DEVICE@"}, mib << 20));
        cat.push_back(MiBPerSecond({"/bin/cat", "@DEVICE@"}, mib << 20));
    }
    using kvl::bench::SpreadOf;
    const kvl::bench::Spread m = SpreadOf(monitor), c = SpreadOf(cat);
    const kvl::bench::Ratio ratio = kvl::bench::RatioBeside(monitor, cat);
    std::printf(
        "pseudo-terminal to /dev/null, %zu MiB, %d interleaved rounds: median "
        "(interquartile range)\n",
        mib, rounds);
    std::printf("  kvlrtr-cli monitor %8.1f MiB/s (%.1f-%.1f)\n", m.median, m.lowQuartile,
                m.highQuartile);
    std::printf("  cat (floor)        %8.1f MiB/s (%.1f-%.1f)\n", c.median, c.lowQuartile,
                c.highQuartile);
    std::printf("  ratio              %8.2fx cat (rounds' ratios %.2f-%.2f)\n", ratio.ofMedians,
                ratio.repetitions.lowQuartile, ratio.repetitions.highQuartile);
    return 0;
}
