#include "NetworkLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

// The module's folder relative to the programs' folder, as the install lays them out; the build
// tree has the same layout. An absolute folder is taken as it is. The former folder is where
// earlier installs put the module.
#ifndef KVL_NETWORK_TRANSPORT_DIR
#define KVL_NETWORK_TRANSPORT_DIR "../lib/kvlrtr"
#endif
#ifndef KVL_NETWORK_TRANSPORT_FORMER_DIR
#define KVL_NETWORK_TRANSPORT_FORMER_DIR KVL_NETWORK_TRANSPORT_DIR
#endif

namespace kvl {

namespace {

constexpr QLatin1String kModuleFile("kvlrtr-network.so");

QString ProgramFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // The companion's printing commands run without an application object.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

// Why the loader refused the module, without the path that the message names already.
QString LoadFailure(const QLibrary& library, const QString& modulePath) {
    if (!QFileInfo::exists(modulePath)) return QStringLiteral("there is no such file");
    QString reason = library.errorString();
    const QString head = QStringLiteral("Cannot load library %1: ").arg(library.fileName());
    if (reason.startsWith(head)) reason.remove(0, head.size());
    if (reason.startsWith(QLatin1Char('(')) && reason.endsWith(QLatin1Char(')'))) {
        reason = reason.mid(1, reason.size() - 2);
    }
    // The dynamic loader names the file again.
    const QString path = modulePath + QStringLiteral(": ");
    if (reason.startsWith(path)) reason.remove(0, path.size());
    return reason;
}

QString ModuleIn(const QString& folder) {
    const QString base =
        QDir::isAbsolutePath(folder) ? folder : ProgramFolder() + QLatin1Char('/') + folder;
    return QDir::cleanPath(base + QLatin1Char('/') + kModuleFile);
}

}  // namespace

QString NetworkTransportPath() {
    const QString module = ModuleIn(QStringLiteral(KVL_NETWORK_TRANSPORT_DIR));
    if (QFileInfo::exists(module)) return module;
    const QString former = ModuleIn(QStringLiteral(KVL_NETWORK_TRANSPORT_FORMER_DIR));
    // With neither there, the failure names where the module belongs.
    return QFileInfo::exists(former) ? former : module;
}

std::unique_ptr<NetworkLine> CreateNetworkLine(const QString& address) {
    return CreateNetworkLine(address, NetworkTransportPath());
}

std::unique_ptr<NetworkLine> CreateNetworkLine(const QString& address, const QString& modulePath) {
    auto failure = [&](const QString& reason) {
        return SerialError(SerialFault::OpenFailed,
                           QStringLiteral("%1 cannot be opened: the network transport %2 could "
                                          "not be loaded: %3.")
                               .arg(address, modulePath, reason));
    };
    // Once loaded the module stays for the life of the program: its links may outlive this.
    QLibrary library(modulePath);
    if (!library.load()) throw failure(LoadFailure(library, modulePath));
    const auto create =
        reinterpret_cast<NetworkLineFactory>(library.resolve(kNetworkLineFactoryName));
    if (!create) {
        throw failure(
            QStringLiteral("it has no %1 function").arg(QLatin1String(kNetworkLineFactoryName)));
    }
    std::unique_ptr<NetworkLine> line(create());
    if (!line) throw failure(QStringLiteral("it made no link"));
    return line;
}

}  // namespace kvl
