#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <string_view>

#include "Options.h"

// frame --batch: a sweep of commands in one process, one command a line on standard input.
namespace kvl::cli {

// Splits one line of a batch into its words as a shell would for these options: blanks
// separate words; single quotes keep everything up to the next single quote; double quotes
// keep blanks, and a backslash in them escapes " and \; outside quotes a backslash escapes
// the next character. False, with the reason in *why, for a quote left open.
bool SplitWords(std::string_view line, QStringList& words, QString* why);

// The frame as the line `frame` prints for it in hex, text or json. Raw bytes are no line: a
// single frame writes them as they are, and a batch refuses them (hex stands in here).
std::string FrameLine(FrameFormat format, const FrameRequest& request, const ByteString& frame);

// The longest line a batch reads, far past any command; a longer one is refused unread.
constexpr std::size_t kLongestBatchLine = std::size_t{64} << 10;

// Reads standard input to its end, prints one line for each command line and returns the
// exit status: 0 when every line gave a frame, else 2 when any line was a usage error, else 3.
int RunFrameBatch(FrameFormat format);

// What a batch does with each line's frame: the line to print for it. A CliFailure thrown here
// is that line's failure and the batch goes on; anything else ends the batch.
using BatchStep = std::function<std::string(const FrameRequest&, const ByteString&)>;

// Reads command lines as RunFrameBatch does and hands each built frame to `step`; `stop`,
// asked after each line, ends the batch early (with what it returns, before the next line is
// read) when it throws.
int RunBatch(FrameFormat format, const BatchStep& step, const std::function<void()>& stop = {});

}  // namespace kvl::cli
