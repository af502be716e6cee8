#pragma once

#include <QProcess>
#include <QString>

#include <memory>

#include "Pty.h"

namespace kvl::test {

// A real ser2net on 127.0.0.1 standing in for a serial device server in a rack: one raw TCP
// port and one Telnet port with the COM-port option, each with a pseudo-terminal of its own
// behind it (ser2net will not share a device between two ports). The far end of each
// pseudo-terminal plays the router.
class Ser2Net {
  public:
    // Starts ser2net and waits until both ports listen. ok() tells whether that worked, and
    // failure() why not. rawDevice, when given, is the path the raw port's device is named by
    // (a link to rawRouter's pseudo-terminal, say) instead of the pseudo-terminal's own.
    explicit Ser2Net(const QString& rawDevice = {});
    ~Ser2Net();
    Ser2Net(const Ser2Net&) = delete;
    Ser2Net& operator=(const Ser2Net&) = delete;

    bool ok() const { return failure_.isEmpty(); }
    const QString& failure() const { return failure_; }

    // "tcp://127.0.0.1:PORT" and "rfc2217://127.0.0.1:PORT".
    QString rawAddress() const;
    QString rfc2217Address() const;
    PtyPair& rawRouter() { return *rawRouter_; }
    PtyPair& rfc2217Router() { return *rfc2217Router_; }

    qint64 processId() const { return process_.processId(); }

    // Ends ser2net, as a device server switched off does.
    void stop();

  private:
    std::unique_ptr<PtyPair> rawRouter_ = std::make_unique<PtyPair>();
    std::unique_ptr<PtyPair> rfc2217Router_ = std::make_unique<PtyPair>();
    quint16 rawPort_ = 0;
    quint16 rfc2217Port_ = 0;
    QString configPath_;
    QProcess process_;
    QString failure_;
};

// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
quint16 FreeLoopbackPort();

}  // namespace kvl::test
