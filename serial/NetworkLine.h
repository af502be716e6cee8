#pragma once

#include <QIODevice>
#include <QString>

#include <cstdint>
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
    // The outcome of an open: nothing when the link is open, else the error naming the
    // address and the cause (the link is closed then).
    using OpenDone = std::function<void(std::optional<SerialError> failure)>;

    // Starts to connect, and for rfc2217 to set the line, and returns at once: the rest runs
    // from the event loop, bounded by one timeout for the whole open, and `done` is called
    // once with the outcome. `name` heads the messages ("tcp://host:4001"). close() before
    // then abandons the open without a call: the server has been sent no data byte.
    virtual void startOpen(const NetworkAddress& address, const LineSettings& settings,
                           const QString& name, OpenDone done) = 0;
    // Whether an open was started and has not reached its outcome yet.
    virtual bool isOpening() const = 0;
    // A device server that refuses a client closes the link within a moment of taking it, or
    // of the first bytes written: how much of that moment is left (0 once it passed), for a
    // caller that must know whether its frame was taken before it says so.
    virtual int refusalWindowMs() const = 0;
    // Drops every received byte not yet read, and asks an rfc2217 server to drop its own.
    virtual void discardInput() = 0;
    // How many of the bytes not yet read came in the oldest read from the network, and when
    // that was (wall clock, microseconds since 1970); 0 when none wait. Bytes held while the
    // open negotiated keep the time they came.
    virtual qint64 nextArrival(std::int64_t* timeUs) const = 0;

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
