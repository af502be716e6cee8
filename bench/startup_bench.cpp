// Start-up: launch to first paint, the processor time then and resident memory at first paint,
// for `kvlrtr --fresh` beside its floor, a plain Qt program building the same controls
// (captions, fonts, colours, lists and window size, from the list window_controls_dump makes of
// the window; no program logic), and beside a one-label Qt window and a bare one, in interleaved
// runs. Needs a display (xvfb-run -a); `taskset -c 0` before it measures on one core.
//   xvfb-run -a build/bin/startup_bench [--runs N] [--also OTHER_KVLRTR]...
// Each program is the unchanged binary; libfirst_paint_probe.so, preloaded, reports the
// moment its first paint is done and ends it.
#include <dirent.h>
#include <sched.h>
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

// The median and, as its spread, the interquartile range: "12.3 (11.9-12.8)".
std::string Spread(const std::vector<double>& values, const char* unit) {
    char text[96];
    std::snprintf(text, sizeof text, "%7.1f %s (%.1f-%.1f)", Quantile(values, 0.5), unit,
                  Quantile(values, 0.25), Quantile(values, 0.75));
    return text;
}

// The ratio of the medians, with the spread of the ratio run by run (each run's launch beside
// the floor's launch of the same run): "1.04x (1.01-1.08)".
std::string Ratio(const std::vector<double>& mine, const std::vector<double>& floors) {
    std::vector<double> perRun;
    for (std::size_t i = 0; i < std::min(mine.size(), floors.size()); ++i)
        perRun.push_back(mine[i] / floors[i]);
    char text[64];
    std::snprintf(text, sizeof text, "%.2fx (%.2f-%.2f)",
                  Quantile(mine, 0.5) / Quantile(floors, 0.5), Quantile(perRun, 0.25),
                  Quantile(perRun, 0.75));
    return text;
}

// Runs a program to its end; true when it exits with 0.
bool RunToEnd(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    // The window's controls as kvlrtr --fresh builds them on this display, for the floor.
    char folder[] = "/tmp/kvl-startup-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("startup_bench: mkdtemp");
        return 2;
    }
    const std::string controls = std::string(folder) + "/controls";
    if (!RunToEnd({dir + "/window_controls_dump", controls})) {
        std::fprintf(stderr, "startup_bench: window_controls_dump could not list the controls\n");
        return 1;
    }
    auto program = [](const char* label, std::string path, std::vector<std::string> args) {
        Program p;
        p.label = label;
        p.path = std::move(path);
        p.args = std::move(args);
        return p;
    };
    std::vector<Program> programs = {
        program("window (kvlrtr --fresh)", dir + "/kvlrtr", {"--fresh"}),
        program("same controls (floor)", dir + "/startup_floor_controls", {controls}),
        program("one-label window", dir + "/startup_floor_label", {}),
        program("bare window", dir + "/startup_floor_bare", {})};
    constexpr std::size_t kFloors = 3;
    // Another build of the window, such as one from before a change, in the same runs.
    for (const std::string& other : others)
        programs.push_back(program(other.c_str(), other, {"--fresh"}));
    // Warm the caches once, then rotate the order run by run. The floors take the window's
    // size: painting and holding the same area.
    for (std::size_t k = 0; k < programs.size(); ++k) {
        Program& p = programs[k];
        if (k >= 1 && k <= kFloors) {
            p.args.push_back(std::to_string(programs.front().width));
            p.args.push_back(std::to_string(programs.front().height));
        }
        if (!Launch(p, probe)) {
            std::fprintf(stderr, "startup_bench: %s gave no first paint\n", p.path.c_str());
            return 1;
        }
        p.ms.clear();
        p.mib.clear();
        p.cpuMs.clear();
    }
    // Every run launches each program once; a run where one gave no first paint is dropped
    // whole, so that the ratios run by run pair launches of the same run.
    int dropped = 0;
    for (int run = 0; run < runs; ++run) {
        std::vector<std::size_t> before;
        for (const Program& p : programs) before.push_back(p.ms.size());
        bool whole = true;
        for (std::size_t k = 0; k < programs.size(); ++k) {
            whole =
                Launch(programs[(k + static_cast<std::size_t>(run)) % programs.size()], probe) &&
                whole;
        }
        if (whole) continue;
        ++dropped;
        for (std::size_t k = 0; k < programs.size(); ++k) {
            for (auto* series : {&programs[k].ms, &programs[k].mib, &programs[k].cpuMs})
                series->resize(before[k]);
        }
    }
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int usable = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                           ? CPU_COUNT(&allowed)
                           : static_cast<int>(cores);
    std::printf(
        "start-up to first paint, %d interleaved runs each (%d dropped), every window "
        "%dx%d, %d of %ld cores\n",
        runs, dropped, programs.front().width, programs.front().height, usable, cores);
    std::printf(
        "median (interquartile range); ratios to the same-controls floor, of the medians "
        "(the run-by-run ratios' interquartile range)\n");
    const Program& floor = programs[1];
    for (const Program& p : programs) {
        std::printf("  %-24s first paint %s   processor %s   resident %s\n", p.label,
                    Spread(p.ms, "ms").c_str(), Spread(p.cpuMs, "ms").c_str(),
                    Spread(p.mib, "MiB").c_str());
        if (&p != &floor) {
            std::printf("  %-24s   beside the floor: first paint %s, processor %s, resident %s\n",
                        "", Ratio(p.ms, floor.ms).c_str(), Ratio(p.cpuMs, floor.cpuMs).c_str(),
                        Ratio(p.mib, floor.mib).c_str());
        }
    }
    if (DIR* made = ::opendir(folder)) {
        while (const dirent* entry = ::readdir(made)) {
            if (entry->d_name[0] != '.')
                ::unlink((std::string(folder) + '/' + entry->d_name).c_str());
        }
        ::closedir(made);
    }
    ::rmdir(folder);
    xcb_disconnect(held);
    return 0;
}
