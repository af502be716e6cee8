#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// Reading the line back out of capture files through libpcap: this program's own pcapng
// captures of a serial line (link type USER0, one interface per device, each packet's direction
// in its flags) and captures of router control over the network (the TCP payload of each
// direction of a connection, in sequence order, each byte once).
namespace kvl::cli {

enum class CaptureDirection { Unknown, Sent, Received };

// "sent", "received"; empty for Unknown.
std::string_view DirectionName(CaptureDirection direction);

// A piece of one stream of the capture: one direction of one device or one TCP connection.
// Streams are numbered from 0 in the order they first carry bytes.
struct CaptureChunk {
    int stream = 0;
    std::int64_t timeUs = 0;  // the time of the packet that carried the bytes
    CaptureDirection direction = CaptureDirection::Unknown;
    std::string_view bytes;
};

struct CaptureOptions {
    // The TCP port of the router's side (a device server's port): segments to it are sent,
    // segments from it received. Unset: the port the first connection was opened to.
    std::optional<int> tcpPort;
};

// Reads the capture at `path` and gives its bytes to `chunk` in the order the capture holds
// them (a TCP segment that came early waits for the ones before it). A file that cannot be
// opened or is not a capture is a usage error. Returns an empty text when the whole file was
// read, else why the reading stopped (a file cut short): every chunk before is given.
QString ReadCapture(const QString& path, const CaptureOptions& options,
                    const std::function<void(const CaptureChunk&)>& chunk);

}  // namespace kvl::cli
