// Start-up: launch to first paint and resident memory at first paint, for the window beside
// a one-label Qt window and a bare one, in interleaved runs. Needs a display (xvfb-run -a).
//   xvfb-run -a build/bin/startup_bench [--runs N]
// Each program is the unchanged binary; libfirst_paint_probe.so, preloaded, reports the
// moment its first paint is done and ends it.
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
    const char* label;
    std::string path;
    std::vector<double> ms;
    std::vector<double> mib;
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
    char* argv[] = {program.path.data(), nullptr};

    const long long launched = NowNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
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
    if (std::sscanf(line, "%lld %ld", &paintedNs, &residentKiB) != 2) return false;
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
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(3, std::atoi(argv[i + 1]));
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "startup_bench: needs a display; run it as xvfb-run -a %s\n", argv[0]);
        return 2;
    }
    const std::string dir = OwnDirectory();
    const std::string probe = dir + "/libfirst_paint_probe.so";
    std::vector<Program> programs = {{"window (kvlrtr)", dir + "/kvlrtr", {}, {}},
                                     {"one-label window", dir + "/startup_floor_label", {}, {}},
                                     {"bare window", dir + "/startup_floor_bare", {}, {}}};
    // Warm the caches once, then rotate the order run by run.
    for (Program& p : programs) {
        if (!Launch(p, probe)) {
            std::fprintf(stderr, "startup_bench: %s gave no first paint\n", p.path.c_str());
            return 1;
        }
        p.ms.clear();
        p.mib.clear();
    }
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            Launch(programs[(k + static_cast<std::size_t>(run)) % programs.size()], probe);
        }
    }
    std::printf("start-up to first paint, %d interleaved runs each\n", runs);
    const Program& floor = programs[1];
    for (const Program& p : programs) {
        std::printf("  %-18s first paint median %6.1f ms (p95 %6.1f)   resident %5.1f MiB", p.label,
                    Quantile(p.ms, 0.5), Quantile(p.ms, 0.95), Quantile(p.mib, 0.5));
        std::printf("   %.2fx / %.2fx the one-label window\n",
                    Quantile(p.ms, 0.5) / Quantile(floor.ms, 0.5),
                    Quantile(p.mib, 0.5) / Quantile(floor.mib, 0.5));
    }
    return 0;
}
