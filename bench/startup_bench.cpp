// Start-up: launch to first paint and resident memory at first paint, for the window beside
// a one-label Qt window and a bare one, in interleaved runs. Needs a display (xvfb-run -a).
//   xvfb-run -a build/bin/startup_bench [--runs N] [--also OTHER_KVLRTR]...
// Each program is the unchanged binary; libfirst_paint_probe.so, preloaded, reports the
// moment its first paint is done and ends it.
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

std::string OwnDirectory() {
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string dir(path, n > 0 ? static_cast<std::size_t>(n) : 0);
    return dir.substr(0, dir.rfind('/'));
}

struct Program {
    const char* label = "";
    std::string path;
    std::vector<std::string> args;
    std::vector<double> ms;
    std::vector<double> mib;
    std::vector<double> cpuMs;  // processor time to first paint, all threads
    int width = 0;
    int height = 0;
};

// One launch: fork and exec with the probe preloaded, read its report from a pipe.
bool Launch(Program& program, const std::string& probe) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "KVL_PROBE_FD=", 13) != 0)
            env.emplace_back(*e);
    }
    env.push_back("LD_PRELOAD=" + probe);
    env.push_back("KVL_PROBE_FD=" + std::to_string(fds[1]));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {program.path.data()};
    for (std::string& arg : program.args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const long long launched = NowNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    ::close(fds[1]);
    char line[128] = {};
    std::size_t got = 0;
    ssize_t n = 0;
    while (got < sizeof line - 1 && (n = ::read(fds[0], line + got, sizeof line - 1 - got)) > 0)
        got += static_cast<std::size_t>(n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    long long paintedNs = 0;
    long residentKiB = 0;
    long long cpuUs = 0;
    if (std::sscanf(line, "%lld %ld %d %d %lld", &paintedNs, &residentKiB, &program.width,
                    &program.height, &cpuUs) != 5) {
        return false;
    }
    program.cpuMs.push_back(cpuUs / 1000.0);
    program.ms.push_back((paintedNs - launched) / 1e6);
    program.mib.push_back(residentKiB / 1024.0);
    return true;
}

double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
}

}  // namespace

int main(int argc, char* argv[]) {
    int runs = 40;
    std::vector<std::string> others;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(3, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--also") == 0) others.emplace_back(argv[i + 1]);
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "startup_bench: needs a display; run it as xvfb-run -a %s\n", argv[0]);
        return 2;
    }
    // A desktop's X server always has other clients. Xvfb with none resets when its last
    // client leaves, and the next program's connection waits for the whole reset; a
    // connection held here for the run keeps every launch as it is on a desktop.
    xcb_connection_t* held = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(held)) {
        std::fprintf(stderr, "startup_bench: cannot connect to the X server on %s\n",
                     std::getenv("DISPLAY"));
        return 2;
    }
    const std::string dir = OwnDirectory();
    const std::string probe = dir + "/libfirst_paint_probe.so";
    auto program = [](const char* label, std::string path) {
        Program p;
        p.label = label;
        p.path = std::move(path);
        return p;
    };
    std::vector<Program> programs = {program("window (kvlrtr)", dir + "/kvlrtr"),
                                     program("one-label window", dir + "/startup_floor_label"),
                                     program("bare window", dir + "/startup_floor_bare")};
    // Another build of the window, such as one from before a change, in the same runs.
    for (const std::string& other : others) programs.push_back(program(other.c_str(), other));
    // Warm the caches once, then rotate the order run by run. The floors take the window's
    // size: painting and holding the same area.
    for (Program& p : programs) {
        if (&p == &programs[1] || &p == &programs[2]) {
            p.args = {std::to_string(programs.front().width),
                      std::to_string(programs.front().height)};
        }
        if (!Launch(p, probe)) {
            std::fprintf(stderr, "startup_bench: %s gave no first paint\n", p.path.c_str());
            return 1;
        }
        p.ms.clear();
        p.mib.clear();
        p.cpuMs.clear();
    }
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            Launch(programs[(k + static_cast<std::size_t>(run)) % programs.size()], probe);
        }
    }
    std::printf("start-up to first paint, %d interleaved runs each, every window %dx%d\n", runs,
                programs.front().width, programs.front().height);
    const Program& floor = programs[1];
    auto ratio = [&](const std::vector<double>& mine, const std::vector<double>& floors) {
        return Quantile(mine, 0.5) / Quantile(floors, 0.5);
    };
    std::printf("  %-22s %24s %20s %16s   ratios to the one-label window\n", "",
                "first paint: median (p95)", "processor time", "resident");
    for (const Program& p : programs) {
        std::printf("  %-22s %12.1f ms (%6.1f) %17.1f ms %12.1f MiB   %.2fx / %.2fx / %.2fx\n",
                    p.label, Quantile(p.ms, 0.5), Quantile(p.ms, 0.95), Quantile(p.cpuMs, 0.5),
                    Quantile(p.mib, 0.5), ratio(p.ms, floor.ms), ratio(p.cpuMs, floor.cpuMs),
                    ratio(p.mib, floor.mib));
    }
    xcb_disconnect(held);
    return 0;
}
