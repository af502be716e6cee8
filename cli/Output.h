#pragma once

#include <QString>

#include <functional>
#include <string_view>

#include "ByteString.h"

// Standard streams as bytes: frames go out and answers come in untranslated.
namespace kvl::cli {

// Puts standard input and output in binary mode where the platform distinguishes text mode.
void UseBinaryStreams();

// Writes the bytes exactly, then flushes, so that a watcher sees each line as it happens.
// Waits while the reader does not read, but not past SIGINT or SIGTERM under a SignalWatch:
// from the signal on, nothing more is written (the rest of the output is not wanted). After a
// failed write nothing more is written either.
void WriteBytes(std::string_view bytes);
// The text (UTF-8) and a newline.
void WriteLine(std::string_view text);
void WriteLine(const QString& text);
// The text and a newline, left in standard output's buffer for a caller that writes many lines
// and flushes them together (StandardOutputFailed flushes).
void BufferLine(std::string_view text);

// One line on standard error, prefixed with the program name.
void WriteError(const QString& message);
// A warning in the form of an error line: the command goes on.
void WriteWarning(const QString& message);
// A line on standard error as it stands, for a banner that must stay out of the data.
void WriteNotice(const QString& line);

// True when something written to standard output did not get there (a full disk, a closed
// pipe), so that a script is not told a frame was saved that never was.
bool StandardOutputFailed();
// True when that failure was a reader that went away (a closed pipe, `monitor | head`).
bool StandardOutputReaderGone();
// What an engineer reads of that failure: "standard output could not be written" and its cause.
QString StandardOutputFailure();

// The most ReadStandardInput takes: far beyond any answer or capture, short of a flood.
constexpr std::size_t kStandardInputLimit = std::size_t{64} << 20;

// Everything on standard input up to its end, byte for byte; a usage error past the limit.
ByteString ReadStandardInput();
// The same a read at a time, for a reader that keeps only what it makes of each piece.
void ReadStandardInputInPieces(const std::function<void(std::string_view)>& piece);

}  // namespace kvl::cli
