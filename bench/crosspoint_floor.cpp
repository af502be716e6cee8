// The floor of crosspoint_rate.sh: the frames a Pesa crosspoint test sends, written and
// answered on the same pseudo-terminal by a plain loop with nothing between it and the line:
// each destination's status query first, then for each crosspoint the take and the query that
// checks it, each query's answer read to its line end. The frames are built before the clock
// starts. Prints the seconds the loop took.
//   crosspoint_floor DEVICE DESTINATIONS SOURCES
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"

namespace {

kvl::ByteString Frame(kvl::Operation op, int source, int destination) {
    const kvl::CommandRecord record =
        kvl::CommandRecord::Build(op, {true, false, false, false, false, false, false, false},
                                  std::to_string(source), std::to_string(destination), "", "");
    return kvl::BuildFrame(kvl::ProtocolId::Pesa4, op, record, {}).frame;
}

bool Answered(int fd) {
    std::string answer;
    char chunk[256];
    while (answer.size() < 2 || answer.compare(answer.size() - 2, 2, "\r\n") != 0) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        answer.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: crosspoint_floor DEVICE DESTINATIONS SOURCES\n");
        return 2;
    }
    const int destinations = std::atoi(argv[2]);
    const int sources = std::atoi(argv[3]);
    struct Step {
        kvl::ByteString frame;
        bool answered;
    };
    std::vector<Step> steps;
    for (int d = 1; d <= destinations; ++d)
        steps.push_back({Frame(kvl::Operation::Query, 0, d), true});
    for (int d = 1; d <= destinations; ++d) {
        for (int s = 1; s <= sources; ++s) {
            steps.push_back({Frame(kvl::Operation::Take, s, d), false});
            steps.push_back({Frame(kvl::Operation::Query, 0, d), true});
        }
    }
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 4;
    }
    termios line{};
    ::tcgetattr(fd, &line);
    ::cfmakeraw(&line);
    ::cfsetspeed(&line, B38400);
    ::tcsetattr(fd, TCSANOW, &line);
    const auto start = std::chrono::steady_clock::now();
    for (const Step& step : steps) {
        const auto size = static_cast<ssize_t>(step.frame.size());
        if (::write(fd, step.frame.data(), step.frame.size()) != size) return 4;
        if (step.answered && !Answered(fd)) return 3;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", took.count());
    ::close(fd);
    return 0;
}
