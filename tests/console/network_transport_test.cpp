// The window copied to a folder of its own, without the network transport beside it: Apply on
// a device server address shows the Error box naming the address and the missing module, and
// the window goes on with the port closed.
#include <QProcess>

#include <gtest/gtest.h>

#include "LoneProgram.h"
#include "Ser2Net.h"

namespace kvl::test {
namespace {

TEST(WindowNetworkTransport, ApplyWithoutTheModuleShowsTheErrorBoxAndStaysClosed) {
    const LoneProgram window(QStringLiteral(KVL_WINDOW_ON_DEVICE));
    ASSERT_TRUE(window.ok());
    const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(FreeLoopbackPort());

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(window.path(), {address});
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray said;
    while (!said.contains("closed\n") && !said.contains("open\n") &&
           process.waitForReadyRead(10000)) {
        said += process.readAllStandardOutput();
    }
    process.kill();
    process.waitForFinished(10000);
    EXPECT_EQ(QString::fromUtf8(said),
              QStringLiteral("Error: %1 cannot be opened: the network transport %2 could not be "
                             "loaded: there is no such file.\nclosed\n")
                  .arg(address, window.transportPath()));
}

}  // namespace
}  // namespace kvl::test
