// kvlrtr-cli on a serial device server: --device takes tcp:// and rfc2217:// addresses of a
// real ser2net on loopback.
#include <gtest/gtest.h>

#include "ByteString.h"
#include "CliProcess.h"
#include "HexDump.h"
#include "Ser2Net.h"

namespace kvl::test {
namespace {

TEST(CliNetwork, SendSetsTheLineOverRfc2217AndReadsTheAnswer) {
    Ser2Net server;
    if (!server.ok()) GTEST_SKIP() << server.failure().toStdString();
    PtyPair& router = server.rfc2217Router();
    const std::string address = server.rfc2217Address().toStdString();
    CliProcess cli({"send", "--device", address, "--settings", "57600,N,8,2", "--protocol",
                    "nvision", "--read-ms", "3000"});
    const ByteString frame = router.read(12, 10000);
    ASSERT_EQ(frame.size(), 12u);
    EXPECT_EQ(frame[0], '\xFF');
    EXPECT_NE(frame[1], '\xFF') << "the FF went out doubled";
    EXPECT_EQ(router.lineSettings(), "57600,N,8,2");
    router.write(Bytes({0xFF, 0x41}));
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("received: FF  41  \n"), std::string::npos) << result.out;
}

TEST(CliNetwork, AddressFaultsNameTheAddressAndTheCause) {
    const std::string refused = "tcp://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    struct Case {
        std::string device;
        int exitCode;
        std::string words;
    };
    const Case cases[] = {
        {"tcp://", 2, "needs a host and a port"},
        {"tcp://host", 2, "names no port"},
        {"rfc2217://host:99999", 2, "is not a TCP port number 1 to 65535"},
        {refused, 4, refused + " cannot be opened: 127.0.0.1 refused the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const CliResult result = RunCli({"send", "--device", c.device});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.words), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
}  // namespace kvl::test
