// send --read-ms ends its wait when the router's answer is in: the frame reader of the
// protocol tells a complete answer, and --read-ms is only the bound.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ByteString.h"
#include "CliProcess.h"
#include "HexDump.h"
#include "Pty.h"

namespace kvl::test {
namespace {

using Args = std::vector<std::string>;

// Far longer than any test runs: a send that ends by itself was ended by the answer.
const std::string kLongWait = "600000";
// Generous, for a slow machine; a send still waiting out kLongWait is killed at this bound
// and reported as exit -1.
constexpr int kGenerousMs = 60000;

const ByteString kPesaQuery = Bytes({0x59, 0x30, 0x31, 0x32, 0x3E, 0x3C, 0x0D, 0x0A});
const ByteString kPesaStatus = "01200A24000A24000\r\n";
const ByteString kProBellTake =
    Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEA, 0x10, 0x03});
const Args kPesaQueryArgs = {"--protocol", "pesa-4", "--op", "query", "--destination", "12"};
const Args kProBellTakeArgs = {"--protocol", "pro-bell", "--levels",      "1",
                               "--source",   "5",        "--destination", "12"};

struct AnsweredCase {
    const char* name;
    Args args;
    ByteString sent;
    ByteString answer;
    std::string format;
    std::string out;  // what standard output holds after "sent: …"; empty for raw
};

TEST(CliSendAnswer, EndsAsSoonAsTheAnswerIsIn) {
    const std::vector<AnsweredCase> cases = {
        {"pesa status answer", kPesaQueryArgs, kPesaQuery, kPesaStatus, "hex",
         "received: " + HexDump(kPesaStatus) + "\n"},
        {"pro-bell DLE ACK", kProBellTakeArgs, kProBellTake, Bytes({0x10, 0x06}), "hex",
         "received: 10  6  \n"},
        {"pro-bell DLE NAK", kProBellTakeArgs, kProBellTake, Bytes({0x10, 0x15}), "hex",
         "received: 10  15  \n"},
        {"pro-bell DLE ACK answering a DLE ACK",
         {"--ack", "--protocol", "pro-bell"},
         Bytes({0x10, 0x06}),
         Bytes({0x10, 0x06}),
         "hex",
         "received: 10  6  \n"},
        {"pesa status answer, raw", kPesaQueryArgs, kPesaQuery, kPesaStatus, "raw", ""},
        {"pesa status answer, json", kPesaQueryArgs, kPesaQuery, kPesaStatus, "json",
         "\"direction\":\"received\""},
    };
    for (const AnsweredCase& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair router;
        CliProcess cli(With(With({"send", "--device", router.devicePath()}, c.args),
                            {"--read-ms", kLongWait, "--format", c.format}));
        ASSERT_EQ(HexDump(router.read(c.sent.size())), HexDump(c.sent));
        router.write(c.answer);
        const CliResult result = cli.finish(kGenerousMs);
        ASSERT_EQ(result.exitCode, 0) << "the wait went on after the answer: " << result.err;
        if (c.format == "raw") {
            EXPECT_EQ(HexDump(result.out), HexDump(c.answer));
        } else {
            EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
        }
        EXPECT_EQ(result.err, "");
    }
}

// An answer that comes in pieces is waited for whole, and printed as one answer.
TEST(CliSendAnswer, WaitsForTheRestOfAnAnswer) {
    for (const std::string format : {"hex", "raw"}) {
        SCOPED_TRACE(format);
        PtyPair router;
        CliProcess cli(With(With({"send", "--device", router.devicePath()}, kPesaQueryArgs),
                            {"--read-ms", kLongWait, "--format", format}));
        ASSERT_EQ(HexDump(router.read(kPesaQuery.size())), HexDump(kPesaQuery));
        router.write(kPesaStatus.substr(0, 9));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        router.write(kPesaStatus.substr(9));
        const CliResult result = cli.finish(kGenerousMs);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, format == "raw"
                                  ? kPesaStatus
                                  : "sent: " + HexDump(kPesaQuery) +
                                        "\nreceived: " + HexDump(kPesaStatus) +
                                        "\nreceived text: 01200A24000A24000\u266A\u25D9\n");
    }
}

// What is no answer of the protocol does not end the wait, and everything that came
// within it is printed: DLE ACK on a protocol that sends no answers, a damaged status answer,
// a frame that a router does not send back.
TEST(CliSendAnswer, WhatIsNoAnswerDoesNotEndTheWait) {
    struct Case {
        const char* name;
        Args args;
        ByteString sent;
        ByteString first;
        ByteString later;
    };
    const std::vector<Case> cases = {
        {"leitch answers nothing",
         {"--ack", "--protocol", "leitch"},
         Bytes({0x10, 0x06}),
         Bytes({0x10, 0x06}),
         "later"},
        {"a damaged status answer", kPesaQueryArgs, kPesaQuery, "01200A24000\r\n", kPesaStatus},
        {"a pesa query is no answer", kPesaQueryArgs, kPesaQuery, kPesaQuery, kPesaStatus},
        // Reported unasked, or the late answer to an earlier query.
        {"another destination's status", kPesaQueryArgs, kPesaQuery, "09900A24000A24000\r\n",
         kPesaStatus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair router;
        CliProcess cli(With(With({"send", "--device", router.devicePath()}, c.args),
                            {"--read-ms", "1500", "--format", "raw"}));
        ASSERT_EQ(HexDump(router.read(c.sent.size())), HexDump(c.sent));
        router.write(c.first);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        router.write(c.later);
        const CliResult result = cli.finish(kGenerousMs);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(HexDump(result.out), HexDump(c.first + c.later));
    }
}

// Bytes that waited on the line before the frame went out (an answer a send before this one
// did not wait for) answer none of it: they never end the wait. A send prints them with what
// came back; a batch leaves them out, as the answer of no line.
TEST(CliSendAnswer, WhatWaitedBeforeTheFrameIsNoAnswer) {
    const ByteString waiting = "01200000000000000\r\n";
    struct Case {
        const char* name;
        Args args;
        std::string input;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"send", With({"--format", "hex"}, kPesaQueryArgs), "",
         "sent: " + HexDump(kPesaQuery) + "\nreceived: " + HexDump(waiting + kPesaStatus) +
             "\nreceived text: 01200000000000000\u266A\u25D901200A24000A24000\u266A\u25D9\n"},
        {"send --batch",
         {"--batch"},
         "--protocol pesa-4 --op query --destination 12\n",
         "sent: " + HexDump(kPesaQuery) + "\treceived: " + HexDump(kPesaStatus) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair router;
        router.write(waiting);
        CliProcess cli(
            With(With({"send", "--device", router.devicePath()}, c.args), {"--read-ms", kLongWait}),
            c.input);
        ASSERT_EQ(HexDump(router.read(kPesaQuery.size())), HexDump(kPesaQuery));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        router.write(kPesaStatus);
        const CliResult result = cli.finish(kGenerousMs);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
}

// A long run of bytes before the answer passes on whole in raw form, and the answer ends the
// wait only once every byte before it is out.
TEST(CliSendAnswer, LongAnswerKeepsEveryByte) {
    ByteString noise;
    for (std::size_t i = 0; i < 256 * 1024; ++i) noise += static_cast<char>('A' + i % 26);
    const ByteString answer = noise + Bytes({0x10, 0x06});
    for (const std::string format : {"raw", "hex"}) {
        SCOPED_TRACE(format);
        PtyPair router;
        CliProcess cli(With(With({"send", "--device", router.devicePath()}, kProBellTakeArgs),
                            {"--read-ms", kLongWait, "--format", format}));
        ASSERT_EQ(HexDump(router.read(kProBellTake.size())), HexDump(kProBellTake));
        // Written beside the reading of standard output: the line is read only as fast as
        // the answer goes out.
        std::thread writer([&] {
            try {
                router.write(answer);
            } catch (const std::exception&) {
                // The send ended before it took everything; the checks below say so.
            }
        });
        const CliResult result = cli.finish(kGenerousMs);
        writer.join();
        ASSERT_EQ(result.exitCode, 0) << result.err;
        if (format == "raw") {
            EXPECT_EQ(result.out.size(), answer.size());
            EXPECT_TRUE(result.out == answer);
        } else {
            EXPECT_NE(result.out.find("received: " + HexDump(answer) + "\n"), std::string::npos);
        }
    }
}

// The companion against the simulated router: a status Query ends when the answer is in.
TEST(CliSendAnswer, SimulatedPesaRouterAnswersAQuery) {
    CliProcess router({"simulate", "--protocol", "pesa-4", "--pty"});
    const std::string device = SimulatedDevice(router);
    ASSERT_FALSE(device.empty());
    const CliResult query = RunCli(With(With({"send", "--device", device}, kPesaQueryArgs),
                                        {"--read-ms", kLongWait, "--format", "json"}));
    EXPECT_EQ(query.exitCode, 0) << query.err;
    EXPECT_NE(query.out.find("\"direction\":\"received\""), std::string::npos) << query.out;
    router.sendSignal(SIGTERM);
    EXPECT_EQ(router.finish().exitCode, 0);
}

// send --batch: a script's queries in one process on the one open port, each answered on its
// own line with the answer a single send gets; a bad line is reported by its number and the
// batch goes on.
TEST(CliSendAnswer, BatchAnswersEachQueryOnItsOwnLine) {
    CliProcess router({"simulate", "--protocol", "pesa-4", "--pty"});
    const std::string device = SimulatedDevice(router);
    ASSERT_FALSE(device.empty());
    // A take between the queries: the simulated router then reports source 7 on level 1.
    ASSERT_EQ(RunCli({"send", "--device", device, "--protocol", "pesa-4", "--levels", "1",
                      "--source", "7", "--destination", "40"})
                  .exitCode,
              0);
    const std::vector<std::string> destinations = {"12", "1", "40"};
    auto queryArgs = [](const std::string& destination) {
        return Args{"--protocol", "pesa-4", "--op", "query", "--destination", destination};
    };
    // What one call per query sends and gets back.
    std::vector<std::string> expected;
    for (const std::string& destination : destinations) {
        const CliResult single = RunCli(With(
            With({"send", "--device", device}, queryArgs(destination)), {"--read-ms", kLongWait}));
        ASSERT_EQ(single.exitCode, 0) << single.err;
        const std::vector<std::string> out = Lines(single.out);
        ASSERT_GE(out.size(), 2u) << single.out;
        expected.push_back(out[0] + "\t" + out[1]);
    }
    EXPECT_NE(expected[2], expected[0]) << "the take shows in the answer";

    std::string input = "# three queries and a bad line\n";
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        input += "--protocol pesa-4 --op query --destination " + destinations[i] + "\n";
        if (i == 0) input += "--protocol pesa-4 --op query --destination 0\n";
    }
    const CliResult batch =
        RunCli({"send", "--batch", "--device", device, "--read-ms", kLongWait}, input);
    EXPECT_EQ(batch.exitCode, 2) << batch.err;
    EXPECT_EQ(batch.err,
              "kvlrtr-cli: line 3: --destination must be a number from 1 to 1024, not \"0\"\n");
    EXPECT_EQ(Lines(batch.out),
              (std::vector<std::string>{expected[0], "", expected[1], expected[2]}));

    std::string queries;
    for (const std::string& destination : destinations) {
        queries += "--protocol pesa-4 --op query --destination " + destination + "\n";
    }
    const CliResult json =
        RunCli({"send", "--batch", "--device", device, "--read-ms", kLongWait, "--format", "json"},
               queries);
    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> objects = Lines(json.out);
    ASSERT_EQ(objects.size(), destinations.size()) << json.out;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        EXPECT_NE(objects[i].find("\"destination\":" + destinations[i] + ","), std::string::npos)
            << objects[i];
        EXPECT_NE(objects[i].find("\"answer\":\"30 "), std::string::npos) << objects[i];
    }
    router.sendSignal(SIGTERM);
    EXPECT_EQ(router.finish().exitCode, 0);
}

// A batch fed by a script (or typed at a terminal) spends its time waiting for the next line:
// Ctrl+C or SIGTERM then ends it at once with the signal's status, not only once another line
// or the end of the input comes.
TEST(CliSendAnswer, BatchWaitingForItsNextLineEndsOnASignal) {
    const ByteString take = Bytes({0x48, 0x30, 0x31, 0x32, 0x30, 0x30, 0x35, 0x30, 0x30, 0x35,
                                   0x30, 0x30, 0x35, 0x30, 0x30, 0x30, 0x32, 0x3A, 0x0D, 0x0A});
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        PtyPair router;
        CliProcess batch({"send", "--batch", "--device", router.devicePath()},
                         "--protocol pesa-4 --source 5 --destination 12\n", true);
        ASSERT_EQ(HexDump(router.read(take.size())), HexDump(take));
        ASSERT_TRUE(batch.waitForOutput("sent: " + HexDump(take) + "\n"));
        batch.sendSignal(signalNumber);
        const CliResult result = batch.finish(5000);
        EXPECT_EQ(result.exitCode, 128 + signalNumber) << "-1: still waiting for a line";
        EXPECT_EQ(result.out, "sent: " + HexDump(take) + "\n");
        EXPECT_EQ(result.err, "kvlrtr-cli: interrupted: the batch was stopped\n");
        EXPECT_EQ(router.readFor(100), "") << "nothing more goes out";
    }
}

// A batch takes its frames from its lines only, and prints lines: the command line's frame
// options and raw bytes are usage errors before the port opens.
// --ack and --hex are for a single send: no line of a batch takes them either, and the refusal
// says so rather than sending the operator to put them on a line.
TEST(CliSendAnswer, BatchRefusesFrameOptionsAndRaw) {
    struct Case {
        Args args;
        std::string why;
    };
    const std::vector<Case> cases = {
        {{"--source", "3"},
         "--batch reads the frame options from each line of standard input, not --source on "
         "the command line"},
        {{"--ack"}, "--ack sends DLE ACK alone: it is for a send without --batch"},
        {{"--hex", "10 06"}, "--hex sends the bytes given alone: it is for a send without --batch"},
        {{"--format", "raw"}, "--batch prints one line a frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const CliResult result =
            RunCli(With({"send", "--batch", "--device", "/dev/kvl-no-such-port"}, c.args), "");
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_EQ(result.err.find("kvlrtr-cli: " + c.why), 0u) << result.err;
    }
}

}  // namespace
}  // namespace kvl::test
