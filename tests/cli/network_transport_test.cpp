// The network transport as an install lays it out: the companion finds the module from its own
// folder under any prefix, and says plainly when the module is missing or damaged.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ByteString.h"
#include "CliProcess.h"
#include "LoneProgram.h"
#include "Ser2Net.h"

namespace kvl::test {
namespace {

const std::vector<std::string> kPesaTake = {"--protocol", "pesa-4",        "--source",
                                            "5",          "--destination", "12"};

// The frame the companion prints for kPesaTake, as it goes on the line.
ByteString PesaTakeFrame() {
    const CliResult result = RunCli(With({"frame", "--format", "raw"}, kPesaTake));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

TEST(CliNetworkTransport, AnInstalledCompanionLoadsItsModuleAndSendsToADeviceServer) {
    Ser2Net server;
    if (!server.ok()) GTEST_SKIP() << server.failure().toStdString();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A prefix other than the usual ones: the module is found relative to the program.
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), root.path());
    install.setProcessEnvironment(environment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(KVL_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(KVL_BUILD_DIR),
                   QStringLiteral("--prefix"), QStringLiteral("/opt/kvlrtr")});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    const std::string program =
        root.filePath(QStringLiteral("opt/kvlrtr/bin/kvlrtr-cli")).toStdString();
    ASSERT_TRUE(QFile::exists(root.filePath(
        QStringLiteral("opt/kvlrtr/" KVL_NETWORK_TRANSPORT_INSTALL_DIR "/kvlrtr-network.so"))));

    const ByteString frame = PesaTakeFrame();
    // The companion waits for the answer, so that the device server has the frame on the line
    // before the link closes.
    CliProcess cli(
        With({"send", "--device", server.rawAddress().toStdString(), "--read-ms", "2000"},
             kPesaTake),
        {}, false, program);
    PtyPair& router = server.rawRouter();
    EXPECT_EQ(router.read(frame.size(), 10000), frame);
    router.write(Bytes({0x41, 0x43, 0x4B}));
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("received text: ACK\n"), std::string::npos) << result.out;
}

// A companion copied over a tree that an earlier install laid out, with the module in
// lib/kvlrtr: it loads the module from there, so an address fails only as the address does.
TEST(CliNetworkTransport, TheModuleInTheFolderOfEarlierInstallsIsFound) {
    const LoneProgram lone(QStringLiteral(KVLRTR_CLI));
    ASSERT_TRUE(lone.ok());
    const QString former = QDir::cleanPath(QFileInfo(lone.path()).path() +
                                           QStringLiteral("/../lib/kvlrtr/kvlrtr-network.so"));
    ASSERT_NE(former, lone.transportPath()) << "the build puts the module in lib/kvlrtr already";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(former).path()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVL_NETWORK_TRANSPORT_MODULE), former));

    const std::string address = "tcp://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    const CliResult result =
        RunCli(With({"send", "--device", address}, kPesaTake), {}, lone.path().toStdString());
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_EQ(result.err.find("network transport"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("refused"), std::string::npos) << result.err;
}

// The companion copied to a folder of its own, with the module absent or not a module.
TEST(CliNetworkTransport, AMissingOrDamagedModuleIsAPortFailureNamingTheModule) {
    const LoneProgram lone(QStringLiteral(KVLRTR_CLI));
    ASSERT_TRUE(lone.ok());
    const std::string program = lone.path().toStdString();
    const QString& module = lone.transportPath();
    const std::string address = "tcp://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    const std::string failure = "kvlrtr-cli: " + address +
                                " cannot be opened: the network transport " + module.toStdString() +
                                " could not be loaded: ";

    // The commands that open no address do not need the module.
    const CliResult printed =
        RunCli({"frame", "--protocol", "pesa-4", "--source", "5"}, {}, program);
    EXPECT_EQ(printed.exitCode, 0) << printed.err;

    struct Case {
        const char* what;
        const char* moduleContent;  // nullptr: no module at all
        std::string reason;
    };
    const Case cases[] = {
        {"absent", nullptr, "there is no such file.\n"},
        {"damaged", "a text file where the module belongs, longer than the header of one",
         "invalid ELF header.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.moduleContent) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(module).path()));
            QFile file(module);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.moduleContent);
        }
        for (const char* command : {"send", "monitor"}) {
            SCOPED_TRACE(command);
            const std::vector<std::string> args =
                std::string(command) == "send"
                    ? With({"send", "--device", address}, kPesaTake)
                    : std::vector<std::string>{"monitor", "--device", address, "--seconds", "1"};
            const CliResult result = RunCli(args, {}, program);
            EXPECT_EQ(result.exitCode, 4) << result.err;
            EXPECT_EQ(result.err.rfind(failure, 0), 0u) << result.err;
            EXPECT_NE(result.err.find(c.reason, failure.size()), std::string::npos) << result.err;
            EXPECT_EQ(result.out, "");
        }
    }
}

}  // namespace
}  // namespace kvl::test
