#include "NetworkAddress.h"

#include <algorithm>

#include "TextBytes.h"

namespace kvl {

namespace {

constexpr QLatin1String kRawScheme("tcp://");
constexpr QLatin1String kRfc2217Scheme("rfc2217://");

}  // namespace

bool IsNetworkAddress(const QString& text) {
    return text.startsWith(kRawScheme) || text.startsWith(kRfc2217Scheme);
}

std::optional<NetworkAddress> ParseNetworkAddress(const QString& text, QString* why) {
    auto fail = [&](const QString& reason) -> std::optional<NetworkAddress> {
        if (why) *why = reason;
        return std::nullopt;
    };
    NetworkAddress address;
    QString rest;
    if (text.startsWith(kRawScheme)) {
        address.kind = NetworkAddress::Kind::RawTcp;
        rest = text.mid(kRawScheme.size());
    } else if (text.startsWith(kRfc2217Scheme)) {
        address.kind = NetworkAddress::Kind::Rfc2217;
        rest = text.mid(kRfc2217Scheme.size());
    } else {
        return fail(QStringLiteral("%1 is not a network address: it begins with tcp:// or "
                                   "rfc2217://")
                        .arg(Quoted(text)));
    }
    const QString scheme = text.left(text.size() - rest.size());
    if (rest.endsWith(QLatin1Char('/'))) rest.chop(1);
    QString portText;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(
                QStringLiteral("the address %1 opens a [ it does not close").arg(Quoted(text)));
        // In "[::1]:4001" the bracket closes at index 4, so the host is the 3 characters "::1" and
        // ":4001" follows. Text after the bracket that does not start with a colon empties the
        // host, so that the host check refuses the address.
        address.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (after.startsWith(QLatin1Char(':')))
            portText = after.mid(1);
        else if (!after.isEmpty())
            address.host.clear();
    } else {
        // Without a colon the whole rest is the host, and the port text stays empty for the "names
        // no port" message.
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        address.host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) portText = rest.mid(colon + 1);
    }
    const bool hostSound = !address.host.isEmpty() &&
                           std::none_of(address.host.begin(), address.host.end(), [](QChar c) {
                               return c.isSpace() || c == QLatin1Char('/') ||
                                      c == QLatin1Char('@') || c == QLatin1Char('?') ||
                                      c == QLatin1Char('#');
                           });
    if (!hostSound) {
        return fail(QStringLiteral("the address %1 needs a host and a port, such as %2")
                        .arg(Quoted(text), scheme + QStringLiteral("192.0.2.10:4001")));
    }
    if (portText.isEmpty()) {
        const QString host = address.host.contains(QLatin1Char(':'))
                                 ? QLatin1Char('[') + address.host + QLatin1Char(']')
                                 : address.host;
        return fail(QStringLiteral("the address %1 names no port: add the device server's "
                                   "TCP port, such as %2%3:4001")
                        .arg(Quoted(text), scheme, host));
    }
    bool numeric = false;
    const uint port = portText.toUInt(&numeric);
    // toUInt alone would also take a sign or surrounding spaces, such as "+4001".
    const bool digitsOnly =
        std::all_of(portText.begin(), portText.end(), [](QChar c) { return c.isDigit(); });
    if (!numeric || !digitsOnly || port < 1 || port > 65535) {
        return fail(QStringLiteral("the port %1 of %2 is not a TCP port number 1 to 65535")
                        .arg(Quoted(portText), Quoted(text)));
    }
    // The range check above has already limited the value to 65535, so the narrowing loses
    // nothing.
    address.port = static_cast<quint16>(port);
    return address;
}

}  // namespace kvl
