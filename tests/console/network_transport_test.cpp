// The window copied to a folder of its own, without the network transport beside it: Apply on
// a device server address shows the Error box naming the address and the missing module, and
// the window goes on with the port closed.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Ser2Net.h"

namespace kvl::test {
namespace {

TEST(WindowNetworkTransport, ApplyWithoutTheModuleShowsTheErrorBoxAndStaysClosed) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
    const QString program = root.filePath(QStringLiteral("bin/window_on_device"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVL_WINDOW_ON_DEVICE), program));
    const QString module = QDir::cleanPath(
        root.filePath(QStringLiteral("bin/" KVL_NETWORK_TRANSPORT_DIR "/kvlrtr-network.so")));
    const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(FreeLoopbackPort());

    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(program, {address});
    ASSERT_TRUE(window.waitForStarted(10000));
    QByteArray said;
    while (!said.contains("closed\n") && !said.contains("open\n") &&
           window.waitForReadyRead(10000)) {
        said += window.readAllStandardOutput();
    }
    window.kill();
    window.waitForFinished(10000);
    EXPECT_EQ(QString::fromUtf8(said),
              QStringLiteral("Error: %1 cannot be opened: the network transport %2 could not be "
                             "loaded: there is no such file.\nclosed\n")
                  .arg(address, module));
}

}  // namespace
}  // namespace kvl::test
