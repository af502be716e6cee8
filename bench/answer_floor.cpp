// The floor of answer_wait.sh: a plain program that opens the line, writes a Pesa status query
// and reads until the answer's line end, with nothing between it and the pseudo-terminal.
//   answer_floor DEVICE
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: answer_floor DEVICE\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 4;
    }
    termios line{};
    ::tcgetattr(fd, &line);
    ::cfmakeraw(&line);
    ::cfsetspeed(&line, B9600);
    ::tcsetattr(fd, TCSANOW, &line);
    // Query destination 12, as send --protocol pesa-4 --op query --destination 12 writes it.
    const char query[] = {0x59, 0x30, 0x31, 0x32, 0x3E, 0x3C, 0x0D, 0x0A};
    if (::write(fd, query, sizeof query) != static_cast<ssize_t>(sizeof query)) return 4;
    std::string answer;
    char chunk[256];
    while (answer.size() < 2 || answer.compare(answer.size() - 2, 2, "\r\n") != 0) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return 3;
        answer.append(chunk, static_cast<std::size_t>(n));
    }
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    ::close(fd);
    return 0;
}
