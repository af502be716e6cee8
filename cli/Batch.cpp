#include "Batch.h"

#include <QCommandLineParser>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include "Cli.h"
#include "Glyphs.h"
#include "HexDump.h"
#include "Output.h"
#include "SignalWatch.h"

namespace kvl::cli {

namespace {

// Standard input in large reads, returned a line at a time (without its CR LF or LF). A line
// longer than any command is not kept: its bytes are dropped as they come, so that a stream
// with no newline never grows the buffer past the limit and a read chunk.
class LineReader {
  public:
    // Interrupted: Ctrl+C or SIGTERM came while the next line was awaited.
    enum class Got { Line, TooLong, End, Interrupted };

    // Calls `beforeWaiting` before every read that may block, so that a script feeding the
    // batch a line at a time gets each answer before it sends the next command.
    template <typename Flush>
    Got next(std::string_view& line, Flush beforeWaiting) {
        for (;;) {
            const std::size_t end = buffer_.find('\n', start_);
            if (end != std::string::npos) return take(line, end, end + 1);
            if (atEnd_) {
                if (start_ >= buffer_.size() && !skipping_) return Got::End;
                return take(line, buffer_.size(), buffer_.size());
            }
            // One byte more than the limit: the CR of a CR LF may still be followed by its LF.
            if (skipping_ || buffer_.size() - start_ > kLongestBatchLine + 1) {
                skipping_ = true;
                start_ = buffer_.size();  // the start of a refused line is not kept
            }
            buffer_.erase(0, start_);
            start_ = 0;
            beforeWaiting();
            if (!waitForInput()) return Got::Interrupted;
            char chunk[65536];
#ifdef _WIN32
            const int n = ::_read(0, chunk, sizeof chunk);
#else
            const ssize_t n = ::read(0, chunk, sizeof chunk);
#endif
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) StandardInputFailed(errno);
            if (n == 0) {
                atEnd_ = true;
            } else {
                buffer_.append(chunk, static_cast<std::size_t>(n));
            }
        }
    }

  private:
    // Waits until standard input can be read; false when a signal the program watches came
    // first. The read itself would wait through the signal: the handler restarts it.
    static bool waitForInput() {
#ifndef _WIN32
        const int signalled = SignalWatch::pendingDescriptor();
        if (signalled < 0) return true;
        pollfd waits[] = {{0, POLLIN, 0}, {signalled, POLLIN, 0}};
        for (;;) {
            if (::poll(waits, 2, -1) >= 0) return (waits[1].revents & POLLIN) == 0;
            if (errno != EINTR) return true;  // the read then says what is wrong
        }
#else
        return true;
#endif
    }

    Got take(std::string_view& line, std::size_t end, std::size_t next) {
        line = std::string_view(buffer_.data() + start_, end - start_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start_ = next;
        const bool tooLong = skipping_ || line.size() > kLongestBatchLine;
        skipping_ = false;
        return tooLong ? Got::TooLong : Got::Line;
    }

    std::string buffer_;
    std::size_t start_ = 0;
    bool atEnd_ = false;
    bool skipping_ = false;  // in a line past the limit, until its newline
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Standard output collected between reads of standard input and written in one go.
class BatchOutput {
  public:
    void line(std::string_view text) {
        pending_.append(text);
        pending_ += '\n';
    }
    void flush() {
        if (pending_.empty()) return;
        std::fwrite(pending_.data(), 1, pending_.size(), stdout);
        std::fflush(stdout);
        pending_.clear();
    }

  private:
    std::string pending_;
};

}  // namespace

bool SplitWords(std::string_view line, QStringList& words, QString* why) {
    words.clear();
    std::string word;
    bool inWord = false;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (IsBlank(c)) {
            if (inWord)
                words << QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        inWord = true;
        if (c == '\'') {
            const std::size_t close = line.find('\'', i + 1);
            if (close == std::string_view::npos) {
                *why = QStringLiteral("a single quote is left open");
                return false;
            }
            word.append(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= line.size()) {
                    *why = QStringLiteral("a double quote is left open");
                    return false;
                }
                if (line[i] == '"') break;
                if (line[i] == '\\' && i + 1 < line.size() &&
                    (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    ++i;
                }
                word += line[i];
            }
            ++i;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[i + 1];
            i += 2;
        } else {
            word += c;
            ++i;
        }
    }
    if (inWord) words << QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
    return true;
}

std::string FrameLine(FrameFormat format, const FrameRequest& request, const ByteString& frame) {
    switch (format) {
        case FrameFormat::Text:
            return Cp437Utf8(frame);
        case FrameFormat::Json:
            return DescribeRequest(request).bytes("bytes", frame).line();
        case FrameFormat::Hex:
        case FrameFormat::Raw:
            break;
    }
    return HexDump(frame);
}

int RunFrameBatch(FrameFormat format) {
    return RunBatch(format, [format](const FrameRequest& request, const ByteString& frame) {
        return FrameLine(format, request, frame);
    });
}

int RunBatch(FrameFormat format, const BatchStep& step, const std::function<void()>& stop) {
    if (format == FrameFormat::Raw) {
        UsageError(
            QStringLiteral("--batch prints one line a frame, which raw bytes cannot keep apart: "
                           "use --format hex, text or json"));
    }
    // One parser for every line: the options and their checks are those of a single frame.
    QCommandLineParser parser;
    AddFrameOptions(parser);

    BatchOutput out;
    LineReader input;
    QStringList words;
    bool usageErrors = false;
    bool noFrames = false;
    std::size_t lineNumber = 0;
    std::string_view line;
    for (LineReader::Got got;
         (got = input.next(line, [&] { out.flush(); })) != LineReader::Got::End;) {
        if (got == LineReader::Got::Interrupted) {
            if (stop) stop();  // ends the batch with the signal's status
            break;
        }
        ++lineNumber;
        const bool tooLong = got == LineReader::Got::TooLong;
        if (!tooLong) {
            std::size_t first = 0;
            while (first < line.size() && IsBlank(line[first])) ++first;
            if (first == line.size() || line[first] == '#') continue;  // blank, or a comment
        }

        ExitCode failure = kExitOk;
        QString reason;
        try {
            if (tooLong) {
                UsageError(QStringLiteral("a line holds more than %1 KiB (%2 bytes), longer than "
                                          "any command: it is skipped")
                               .arg(kLongestBatchLine >> 10)
                               .arg(kLongestBatchLine));
            }
            if (!SplitWords(line, words, &reason)) UsageError(reason);
            words.prepend(QStringLiteral("kvlrtr-cli"));
            if (!parser.parse(words)) UsageError(parser.errorText());
            if (!parser.positionalArguments().isEmpty()) {
                UsageError(QStringLiteral("a line takes options only, not %1")
                               .arg(Quoted(parser.positionalArguments().first())));
            }
            RejectRepeatedOptions(parser);
            const FrameRequest request = ReadFrameRequest(parser);
            const BuiltFrame built = BuildRequestedFrame(request);
            if (!built.reason.isEmpty()) throw CliFailure(kExitNoFrame, built.reason);
            out.line(step(request, built.frame));
        } catch (const CliFailure& bad) {
            failure = bad.code();
            reason = bad.message();
        } catch (...) {
            out.flush();  // what the lines before said is kept
            throw;
        }
        if (failure != kExitOk) {
            usageErrors = usageErrors || failure == kExitUsage;
            noFrames = noFrames || failure == kExitNoFrame;
            // The output keeps one line per command, so that line k answers command k.
            if (format == FrameFormat::Json) {
                out.line(JsonObject()
                             .number("line", static_cast<long long>(lineNumber))
                             .number("status", failure)
                             .text("error", reason)
                             .line());
            } else {
                out.line({});
            }
            out.flush();
            WriteError(QStringLiteral("line %1: %2").arg(lineNumber).arg(reason));
        }
        if (stop) {
            try {
                stop();
            } catch (...) {
                out.flush();
                throw;
            }
        }
    }
    out.flush();
    if (usageErrors) return kExitUsage;
    if (noFrames) return kExitNoFrame;
    return kExitOk;
}

}  // namespace kvl::cli
