#include "Output.h"

#include "Cli.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace kvl::cli {

void UseBinaryStreams() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void WriteBytes(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void WriteLine(std::string_view text) {
    BufferLine(text);
    std::fflush(stdout);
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

bool StandardOutputFailed() {
    return std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
}

ByteString ReadStandardInput() {
    ByteString bytes;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        // A device or an endless pipe given by mistake must not eat the machine's memory.
        if (bytes.size() + n > kStandardInputLimit) {
            UsageError(QStringLiteral("standard input holds more than %1 MiB, more than an "
                                      "answer or a capture read whole can be")
                           .arg(kStandardInputLimit >> 20));
        }
        bytes.append(buffer, n);
    }
    return bytes;
}

}  // namespace kvl::cli
