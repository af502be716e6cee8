#pragma once

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "NetworkAddress.h"
#include "SerialError.h"

namespace kvl {

struct LineSettings;

// The line of a network device server, read and written as the serial port is. Qt Network and
// the libraries it brings (Kerberos, proxies, compression) cost every start of the programs, so
// the link itself lives in the network transport, a module loaded the first time an address is
// opened. Only this interface, inline and free of moc, is known on both sides; no exception
// crosses between them.
class NetworkLine : public QIODevice {
  public:
    // Connects, and for rfc2217 sets the line. `name` heads the messages ("tcp://host:4001").
    // Returns the error naming the address and the cause when that fails; the link is closed
    // then.
    virtual std::optional<SerialError> open(const NetworkAddress& address,
                                            const LineSettings& settings, const QString& name) = 0;
    // Drops every received byte not yet read, and asks an rfc2217 server to drop its own.
    virtual void discardInput() = 0;

    // Called when the link ends by itself: the server closed it, or it went silent. The
    // reason completes "… was closed when …".
    void setLostHandler(std::function<void(const QString& reason)> handler) {
        lost_ = std::move(handler);
    }

  protected:
    using QIODevice::open;  // a link opens only with its address, above
    void reportLost(const QString& reason) {
        if (lost_) lost_(reason);
    }

  private:
    std::function<void(const QString&)> lost_;
};

// The one function the network transport exports: a new link, owned by the caller.
using NetworkLineFactory = NetworkLine* (*)();
inline constexpr char kNetworkLineFactoryName[] = "kvl_create_network_line";

// The module file of the network transport, found from the program's own folder as installed
// (or in the build tree, which has the same layout), or in the folder earlier installs used.
QString NetworkTransportPath();

// A new link from the network transport, loading it the first time. Throws SerialError
// (OpenFailed) naming `address` when the module is missing or cannot be loaded.
std::unique_ptr<NetworkLine> CreateNetworkLine(const QString& address);
// The same from the module at `modulePath`.
std::unique_ptr<NetworkLine> CreateNetworkLine(const QString& address, const QString& modulePath);

}  // namespace kvl
