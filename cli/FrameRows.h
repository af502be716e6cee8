#pragma once

#include <QCommandLineParser>

#include <string>

#include "Dispatch.h"
#include "FrameReader.h"
#include "Json.h"

// The rows read prints, one per frame, shared by read, read --protocol auto and read --capture.
namespace kvl::cli {

// The frame as one JSON object, each key only where the frame carries it.
JsonObject FrameJson(const ProtocolInfo& protocol, const ReadFrame& frame);
// "take source 5 destination 12 levels 1,2,3  [48 30 31 ...]".
std::string FrameText(const ReadFrame& frame);

// The same rows added to the end of a buffer that takes many, for read: FrameText as it stands,
// and FrameJson's object open ("{" and its members, no "}") for a caller to add keys and close.
void AppendFrameText(std::string& out, const ReadFrame& frame);
void AppendOpenFrameJson(std::string& out, const ProtocolInfo& protocol, const ReadFrame& frame);

// What a row read from a capture adds to the JSON keys, for --help.
inline constexpr const char* kCaptureRowKeys =
    "; from a --capture, also time (when the frame's first byte was captured, ISO 8601 in UTC to "
    "the microsecond) and direction (sent or received, where the capture tells)";

// --capture FILE and --tcp-port N, for read and identify.
void AddCaptureOptions(QCommandLineParser& parser);

// read with --protocol auto or --capture: the reading IdentifyCommand.cpp does.
bool ReadsThroughIdentify(const QCommandLineParser& parser);
int RunReadIdentified(const QCommandLineParser& parser);

}  // namespace kvl::cli
