#include "Output.h"

#include "Cli.h"
#include "SignalWatch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kvl::cli {

void UseBinaryStreams() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

namespace {

bool gOutputFailed = false;  // a write to standard output failed
bool gPipeBroken = false;    // its reader went away
bool gAbandoned = false;     // a signal came while the reader was not reading

int gOutputError = 0;  // the errno of the first failure

void NoteFailure(int error) {
    if (!gOutputFailed) gOutputError = error;
    gOutputFailed = true;
    if (error == EPIPE) gPipeBroken = true;
}

}  // namespace

void WriteBytes(std::string_view bytes) {
    if (gOutputFailed || gAbandoned) return;
    if (std::fflush(stdout) != 0) {
        NoteFailure(errno);
        return;
    }
#ifdef _WIN32
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    if (std::fflush(stdout) != 0) NoteFailure(errno);
#else
    // A reader that has stopped reading (a stalled pipe, a suspended terminal) must not keep
    // Ctrl+C or SIGTERM waiting: the line is written a pipe's worth at a time, and only when
    // there is room for it, watching for a signal beside it. A file or a device that is no
    // terminal has no reader to wait for: the bytes go in one write, not a poll and a write
    // for every 4 KiB (read's rows of a busy line are megabytes).
    constexpr std::size_t kPipeRoom = 4096;
    const int out = ::fileno(stdout);
    static const bool waitsForNoReader = [out] {
        struct stat target {};
        return ::fstat(out, &target) == 0 &&
               (S_ISREG(target.st_mode) || (S_ISCHR(target.st_mode) && !::isatty(out)));
    }();
    std::size_t done = 0;
    while (waitsForNoReader && done < bytes.size()) {
        const ssize_t written = ::write(out, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            NoteFailure(errno);
            return;
        }
        done += static_cast<std::size_t>(written);
    }
    while (done < bytes.size()) {
        const int pending = SignalWatch::pendingDescriptor();
        pollfd watched[2] = {{out, POLLOUT, 0}, {pending, POLLIN, 0}};
        if (::poll(watched, pending >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            NoteFailure(errno);
            return;
        }
        if (!watched[0].revents) {
            // Stopped while the reader does not read: the event loop takes the signal, and
            // nothing more is written.
            if (watched[1].revents & POLLIN) gAbandoned = true;
            if (gAbandoned) return;
            continue;
        }
        const ssize_t written =
            ::write(out, bytes.data() + done, std::min(kPipeRoom, bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            NoteFailure(errno);
            return;
        }
        done += static_cast<std::size_t>(written);
    }
#endif
}

void WriteLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text).push_back('\n');
    WriteBytes(line);
}

void BufferLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

void WriteLine(const QString& text) {
    WriteLine(std::string_view(text.toStdString()));
}

namespace {

// One line whatever the message carries: control characters are written as \xNN.
void WriteErrorLine(std::string line, const QString& message) {
    for (char c : message.toStdString()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            line += escaped;
        } else {
            line += c;
        }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void WriteError(const QString& message) {
    WriteErrorLine("kvlrtr-cli: ", message);
}

void WriteWarning(const QString& message) {
    WriteErrorLine("kvlrtr-cli: warning: ", message);
}

void WriteNotice(const QString& line) {
    WriteErrorLine({}, line);
}

QString StandardOutputFailure() {
    const QString failure = QStringLiteral("standard output could not be written");
    return gOutputError == 0 ? failure
                             : QStringLiteral("%1: %2").arg(
                                   failure, QString::fromLocal8Bit(std::strerror(gOutputError)));
}

bool StandardOutputFailed() {
    if (std::fflush(stdout) != 0) NoteFailure(errno);
    return gOutputFailed || std::ferror(stdout) != 0;
}

bool StandardOutputReaderGone() {
    StandardOutputFailed();
    return gPipeBroken;
}

void ReadStandardInputInPieces(const std::function<void(std::string_view)>& piece) {
    char buffer[65536];
    std::size_t total = 0;
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        // A device or an endless pipe given by mistake must not eat the machine's memory.
        total += n;
        if (total > kStandardInputLimit) {
            UsageError(QStringLiteral("standard input holds more than %1 MiB, more than an "
                                      "answer or a capture read whole can be")
                           .arg(kStandardInputLimit >> 20));
        }
        piece(std::string_view(buffer, n));
    }
    if (std::ferror(stdin)) StandardInputFailed(errno);
}

ByteString ReadStandardInput() {
    ByteString bytes;
#ifndef _WIN32
    // A file is read into room of its size, not into a buffer that doubles as it fills.
    struct stat file {};
    if (::fstat(0, &file) == 0 && S_ISREG(file.st_mode)) {
        const off_t at = ::lseek(0, 0, SEEK_CUR);
        if (at >= 0 && file.st_size > at) {
            bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(file.st_size - at),
                                                kStandardInputLimit));
        }
    }
#endif
    ReadStandardInputInPieces([&bytes](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

}  // namespace kvl::cli
