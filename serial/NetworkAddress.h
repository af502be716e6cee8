#pragma once

#include <QString>

#include <optional>

namespace kvl {

// A serial line reached through a device server on the network.
struct NetworkAddress {
    enum class Kind {
        RawTcp,   // tcp://HOST:PORT: the bytes as they are
        Rfc2217,  // rfc2217://HOST:PORT: Telnet with the COM-port option
    };
    Kind kind = Kind::RawTcp;
    QString host;
    quint16 port = 0;
};

// True when the text names a network device server rather than a device path.
bool IsNetworkAddress(const QString& text);

// Reads "tcp://HOST:PORT" or "rfc2217://HOST:PORT" (HOST a name, an IPv4 address or an IPv6
// address in brackets). On failure returns nothing and sets *why to the reason.
std::optional<NetworkAddress> ParseNetworkAddress(const QString& text, QString* why);

}  // namespace kvl
