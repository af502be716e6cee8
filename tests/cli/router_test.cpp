// kvlrtr-cli read and simulate as a user runs them: frames read back from standard input,
// and a simulated router on a pseudo-terminal that the companion's send talks to.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "ByteString.h"
#include "CliProcess.h"
#include "Dispatch.h"
#include "FrameReader.h"
#include "LockFile.h"
#include "Pty.h"
#include "RouterModel.h"

namespace kvl::test {
namespace {

using Args = std::vector<std::string>;

// One run of the program: its arguments and standard input, then the standard output it must give
// to the byte and its exit status. Standard error is not compared; it is shown only when the
// status is wrong.
struct ReadCase {
    const char* name;
    Args args;
    std::string input;
    std::string out;
    int exitCode;
};

// Pins two things callers may build on: the exact rows, and the status, which is 3 as soon as one
// frame is damaged, cut or belongs to no frame, though the good frames around it are still
// printed. A command the program can read but not name, such as QJ, comes out as "other" and
// leaves the status 0.
TEST(CliRead, FramesInWordsAndJson) {
    // The expected rows can be worked out by hand. For pesa-4 the bytes of Y012 add up to hex EC,
    // and each digit is sent as 30 plus its value, so the checksum is 3E 3C, or "><". For pro-bell
    // a 10 inside the frame is doubled: the data is 02 10 00 00 10, its count 05, their sum 27,
    // and D9 brings that to zero in one byte. Destination and source are sent one lower than
    // shown, so 00 is 1 and 10 is 17.
    const std::vector<ReadCase> cases = {
        {"clean frames exit 0",
         {"read", "--protocol", "pesa-4"},
         "H0120050050050002:\r\nY012><\r\n",
         "take source 5 destination 12 levels 1,2,3  [48 30 31 32 30 30 35 30 30 35 30 30 35 30 "
         "30 30 32 3A 0D 0A]\nquery destination 12  [59 30 31 32 3E 3C 0D 0A]\n",
         0},
        {"junk and a damaged frame exit 3, the good frame after them is read",
         {"read", "--protocol", "PESA-4"},
         "xyH0120050050050002;\r\nY012><\r\n",
         "not a frame: 2 bytes  [78 79]\ndamaged take: checksum 32 3B, expected 32 3A  [48 30 31 "
         "32 30 30 35 30 30 35 30 30 35 30 30 30 32 3B 0D 0A]\nquery destination 12  [59 30 31 32 "
         "3E 3C 0D 0A]\n",
         3},
        {"json keys only where the frame carries them",
         {"read", "--protocol", "4", "--format", "json", "--hex",
          "10 02 02 10 10 00 00 10 10 05 D9 10 03 10 06 AA"},
         "",
         "{\"protocol\":\"pro-bell\",\"op\":\"take\",\"source\":17,\"destination\":1,\"levels\":[1]"
         ","
         "\"matrix\":1,\"bytes\":\"10 02 02 10 10 00 00 10 10 05 D9 10 03\"}\n"
         "{\"protocol\":\"pro-bell\",\"op\":\"ack\",\"bytes\":\"10 06\"}\n"
         "{\"protocol\":\"pro-bell\",\"bytes\":\"AA\",\"damaged\":\"1 byte belongs to no "
         "frame\"}\n",
         3},
        {"labels and the status answer",
         {"read", "--protocol", "gvg-name", "--format", "json"},
         "\x01N0TD\tMON2\tCAM1BA\x04",
         "{\"protocol\":\"gvg-name\",\"op\":\"take\",\"source_label\":\"CAM1\","
         "\"destination_label\":\"MON2\",\"bytes\":\"01 4E 30 54 44 09 4D 4F 4E 32 09 43 41 4D "
         "31 42 41 04\"}\n",
         0},
        {"a status answer",
         {"read", "--protocol", "pesa-6", "--format", "json"},
         "012000005006007008A24010\r\n",
         "{\"protocol\":\"pesa-6\",\"op\":\"status\",\"destination\":12,\"levels\":[1,2,3,4,5,6],"
         "\"sources\":[5,6,7,8,1024,10],\"bytes\":\"30 31 32 30 30 30 30 30 35 30 30 36 30 30 37 "
         "30 30 38 41 32 34 30 31 30 0D 0A\"}\n",
         0},
        {"a command this program does not build, and a known one with an extra field",
         {"read", "--protocol", "gvg-number", "--format", "json"},
         "\x01N0QJ\t000B\t00043F\x04\x01N0TI\t000B\t0004\t00000003B1\x04",
         "{\"protocol\":\"gvg-number\",\"op\":\"other\",\"command\":\"QJ\",\"fields\":"
         "[\"000B\",\"0004\"],\"bytes\":\"01 4E 30 51 4A 09 30 30 30 42 09 30 30 30 34 33 46 "
         "04\"}\n"
         "{\"protocol\":\"gvg-number\",\"op\":\"take\",\"source\":5,\"destination\":12,"
         "\"extra_fields\":[\"00000003\"],\"bytes\":\"01 4E 30 54 49 09 30 30 30 42 09 30 30 "
         "30 34 09 30 30 30 30 30 30 30 33 42 31 04\"}\n",
         0},
        {"a frame cut by the end of the input",
         {"read", "--protocol", "sony"},
         std::string("\x02\x06\x31", 3),
         "damaged: cut frame: the stream ends after 3 bytes  [02 06 31]\n",
         3},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = RunCli(c.args, c.input);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    }
}

// Covers read with no protocol, with two names it does not take and with a format it does not
// take, then simulate with neither --pty nor --device and with both. Only the status 2 and the
// presence of some message are checked, so the wording may change without touching this test.
TEST(CliRead, UsageErrors) {
    for (const Args& args :
         {Args{"read"}, Args{"read", "--protocol", "image"}, Args{"read", "--protocol", "nothing"},
          Args{"read", "--protocol", "utah", "--format", "hex"},
          Args{"simulate", "--protocol", "utah"},
          Args{"simulate", "--protocol", "utah", "--pty", "--device", "/x"}}) {
        const CliResult result = RunCli(args, "");
        EXPECT_EQ(result.exitCode, 2) << args.back() << result.err;
        EXPECT_FALSE(result.err.empty());
    }
}

// Frames are printed as each chunk of input arrives, not when the input ends.
TEST(CliRead, PrintsEachChunkAsItArrives) {
    // The row for one 8-byte query. It is compared as text, so a change to the row format must be
    // made here too.
    const std::string query = "query destination 12  [59 30 31 32 3E 3C 0D 0A]\n";
    // The input has to stay open after the first frame. Were it closed at once, a program that
    // prints only at the end of its input would pass the next check as well.
    CliProcess cli({"read", "--protocol", "pesa-4"}, "Y012><\r\n", true);
    EXPECT_TRUE(cli.waitForOutput(query, 10000));
    cli.writeInput("Y012><\r\n");
    // Looks for the two rows back to back, so the second wait cannot be met by the first row
    // alone.
    EXPECT_TRUE(cli.waitForOutput(query + query, 10000));
    // The end of the input is what ends read; without it finish would have nothing to wait for.
    cli.closeInput();
    EXPECT_EQ(cli.finish().exitCode, 0);
}

// Many frames to an output that takes nothing: status 1 and the reason, not a done run.
TEST(CliRead, AFullOutputIsAnError) {
    const QTemporaryDir folder;
    const std::string input = folder.filePath("frames").toStdString();
    {
        // The inner block closes the stream, which writes out what it still buffers, before the
        // shell opens the same file as input.
        std::ofstream frames(input, std::ios::binary);
        // 20000 frames of 8 bytes make rows of 48 bytes, 960000 in all. That is far more than an
        // ordinary output buffer, so writing fails during the run and not just at the last flush.
        for (int i = 0; i < 20000; ++i) frames << "Y012><\r\n";
    }
    const std::string err = folder.filePath("errors").toStdString();
    // A shell is used because the test needs standard output on /dev/full, the Linux device on
    // which a write fails with "No space left on device".
    const std::string command =
        std::string(KVLRTR_CLI) + " read --protocol pesa-4 < " + input + " > /dev/full 2> " + err;
    // std::system returns a wait status, not the exit status itself, so it is first checked for a
    // normal exit and then unpacked.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream errors(err);
    const std::string text((std::istreambuf_iterator<char>(errors)), {});
    // The whole of standard error is compared, so the reason must be given once, not again for
    // later rows.
    EXPECT_EQ(text, "kvlrtr-cli: standard output could not be written: No space left on device\n");
}

// The simulated router on a new pseudo-terminal: the first line names it, the companion's send
// talks to it, and it ends cleanly on SIGTERM.
std::string FirstLine(const std::string& text) {
    // Without a line end, find gives npos and the whole text comes back. Callers therefore check
    // for '\n' first, or they could take half a device path for a whole one.
    return text.substr(0, text.find('\n'));
}

// A Take of source 1024 to destination 12, then a status Query: the answer, and what decode
// reads of it, is what the router holds, with the faults it was given; its lines say what it
// did and what each fault did.
TEST(CliSimulate, PesaQueryAnswersWhatTheRouterHolds) {
    // The faults go to simulate and the levels to the Take; the rest is what must be seen from the
    // router, from decode and in the router's own output.
    struct Case {
        const char* name;
        Args faults;
        const char* levels;
        std::string notice;  // on standard error as it starts
        std::string answer;
        std::string sources;
        std::vector<std::string> told;  // in its lines, in order
    };
    // The pesa-4 answer reads 012, 00, then a three-character source for each of four levels. The
    // first character counts hundreds and goes on past 9 with letters, so A24 is 10 x 100 + 24 =
    // 1024. In the first case the levels read A24 000 A24 000, as 2 and 4 were not in the Take.
    const std::vector<Case> cases = {
        {"no fault",
         {},
         "1,3",
         "",
         "30 31 32 30 30 41 32 34 30 30 30 41 32 34 30 30 30 0D 0A",
         "[1024,0,1024,0]",
         {"take source 1024 destination 12 levels 1,3  [48 30 31 32 41 32 34 30 30 30 41 32 34 "
          "30 30 30",
          "answered the status of destination 12, answered"}},
        // Level 2 stays on 0; level 3 takes 1024 but reports 7.
        {"stuck and wrong",
         {"--fault", "stuck=12:2", "--fault", "wrong=12:3:7"},
         "1,2,3",
         "Simulated router with faults stuck=12:2 wrong=12:3:7 (seed 1).\n",
         "30 31 32 30 30 41 32 34 30 30 30 30 30 37 30 30 30 0D 0A",
         "[1024,0,7,0]",
         {"-> took source 1024 to destination 12 on levels 1,2,3; level 2 is stuck (stuck fault) "
          "on source 0\n",
          "-> answered the status of destination 12; level 3 reports source 7 (wrong fault), not "
          "1024, answered"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliProcess router(With({"simulate", "--protocol", "pesa-4", "--pty"}, c.faults));
        std::string device;
        // The path of the pseudo-terminal is known only once the router has printed it. The check
        // runs on the output so far, and copies the path out only when its line is complete.
        ASSERT_TRUE(router.waitForOutput(
            [&](const std::string& out) {
                if (out.find('\n') == std::string::npos) return false;
                device = FirstLine(out);
                return true;
            },
            10000));
        // rfind from position 0 can match only at the start, so this asks whether the path begins
        // with /dev/.
        ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;

        const Args pesa = {"send",   "--device",      device, "--protocol",
                           "pesa-4", "--destination", "12"};
        // Take and query are two runs of send, so the answer is right only if the router keeps its
        // state while one program leaves the line and the next opens it.
        const CliResult take = RunCli(With(pesa, {"--source", "1024", "--levels", c.levels}));
        ASSERT_EQ(take.exitCode, 0) << take.err;
        const CliResult query =
            RunCli(With(pesa, {"--op", "query", "--read-ms", "3000", "--format", "json"}));
        ASSERT_EQ(query.exitCode, 0) << query.err;
        // The key and both quotes are part of the search, so the answer must be the whole value of
        // "bytes" and not a piece of a longer one.
        EXPECT_NE(query.out.find("\"bytes\":\"" + c.answer + "\""), std::string::npos) << query.out;
        // decode gets the expected text rather than what came back; the check above has already
        // tied the two together.
        const CliResult decoded =
            RunCli({"decode", "--protocol", "pesa-4", "--hex", c.answer, "--format", "json"});
        EXPECT_EQ(decoded.out,
                  "{\"protocol\":\"pesa-4\",\"destination\":12,\"sources\":" + c.sources + "}\n");

        // The answer can reach send before the router's row is seen here, so the test waits for
        // the row before it stops the router.
        EXPECT_TRUE(router.waitForOutput("answered the status of destination 12"));
        router.sendSignal(SIGTERM);
        const CliResult ended = router.finish();
        EXPECT_EQ(ended.exitCode, 0) << ended.err;
        // With no fault the notice is empty, so this also asks that a plain run writes nothing to
        // standard error.
        EXPECT_EQ(ended.err, c.notice);
        // Each search starts where the last text was found, which makes the order count. A text
        // not found ends the test before npos is used as a start.
        std::size_t at = 0;
        for (const std::string& told : c.told) {
            at = ended.out.find(told, at);
            ASSERT_NE(at, std::string::npos) << told << "\n" << ended.out;
        }
    }
}

TEST(CliSimulate, LockedDestinationRefusesATake) {
    CliProcess router({"simulate", "--protocol", "gvg-name", "--pty", "--format", "json"});
    std::string device;
    ASSERT_TRUE(router.waitForOutput(
        [&](const std::string& out) {
            if (out.find('\n') == std::string::npos) return false;
            device = FirstLine(out);
            return true;
        },
        10000));
    const Args gvg = {"send", "--device", device, "--protocol", "gvg-name", "--destination-label",
                      "MON2"};
    // Each call is a run of its own, so the lock has to live in the router. Status 0 is expected
    // even for the Take the router refuses: the refusal shows in the router's rows, not in send's
    // status.
    auto send = [&](const Args& more) {
        const CliResult result = RunCli(With(gvg, more));
        EXPECT_EQ(result.exitCode, 0) << result.err;
    };
    send({"--op", "lock"});
    send({"--op", "take", "--source-label", "CAM3"});
    send({"--op", "unlock"});
    send({"--op", "take", "--source-label", "CAM4"});
    // CAM4 is in the last command sent, so once its row is there the rows of the three before it
    // are too.
    ASSERT_TRUE(router.waitForOutput("\"source_label\":\"CAM4\""));
    router.sendSignal(SIGINT);
    const CliResult ended = router.finish();
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    // The labels are quoted inside a JSON string, hence the backslash before each quote in the
    // text looked for.
    EXPECT_NE(ended.out.find("\"outcome\":\"locked destination \\\"MON2\\\"\""), std::string::npos)
        << ended.out;
    EXPECT_NE(ended.out.find("\"outcome\":\"refused: destination \\\"MON2\\\" is locked\""),
              std::string::npos)
        << ended.out;
    EXPECT_NE(
        ended.out.find("\"outcome\":\"took source \\\"CAM4\\\" to destination \\\"MON2\\\"\""),
        std::string::npos)
        << ended.out;
}

// On a serial device the router listens through the serial component: the controller at the
// other end of the line gets DLE ACK for a good Pro-Bell frame and DLE NAK for a damaged one.
TEST(CliSimulate, ProBellOnADeviceAcknowledgesGoodFramesAndRejectsDamagedOnes) {
    PtyPair controller;
    CliProcess router({"simulate", "--protocol", "pro-bell", "--device", controller.devicePath(),
                       "--format", "json"});
    // Nothing is written until the router says it listens, so that the first frame cannot arrive
    // before it is ready.
    ASSERT_TRUE(router.waitForError("listening on " + controller.devicePath(), 10000));
    // The data 02 00 00 0B 04 holds destination 12 as 0B and source 5 as 04, each one lower. With
    // the count 05 it adds up to hex 16, and EA brings that to zero in one byte. The second frame
    // differs only in its checksum, EB.
    controller.write(Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEA, 0x10, 0x03}));
    EXPECT_EQ(controller.read(2), Bytes({0x10, 0x06}));
    controller.write(Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEB, 0x10, 0x03}));
    EXPECT_EQ(controller.read(2), Bytes({0x10, 0x15}));
    // The row of the rejected frame is the last one due; stopping the router sooner could leave it
    // out of the output checked below.
    ASSERT_TRUE(router.waitForOutput("\"answer\":\"10 15\""));
    router.sendSignal(SIGTERM);
    const CliResult ended = router.finish();
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_NE(ended.out.find("\"outcome\":\"took source 5 to destination 12 on levels 1\","
                             "\"answer\":\"10 06\""),
              std::string::npos)
        << ended.out;
    EXPECT_NE(ended.out.find("\"damaged\":\"checksum EB, expected EA\""), std::string::npos)
        << ended.out;
}

// A device another program holds: status 4, the holder named, and the advice worded for a
// shell.
TEST(CliSimulate, DeviceInUseSaysRunTheCommandAgain) {
    PtyPair controller;
    CliProcess holder({"monitor", "--device", controller.devicePath()});
    // The second program may start only when the monitor has the device; otherwise the two would
    // race for it.
    ASSERT_TRUE(holder.waitForError("until interrupted"));
    const CliResult second =
        RunCli({"simulate", "--protocol", "pro-bell", "--device", controller.devicePath()});
    EXPECT_EQ(second.exitCode, 4);
    const std::string lockFile = PortLockFile(controller.devicePath());
    // The first line of the lock file is the holder's PID. It is read while the holder still runs,
    // as the expected message is built from it.
    std::ifstream lock(lockFile);
    std::string holderPid;
    std::getline(lock, holderPid);
    EXPECT_EQ(second.err, "kvlrtr-cli: " + controller.devicePath() +
                              " cannot be opened: it is in use by kvlrtr-cli (PID " + holderPid +
                              "), which holds its lock file " + lockFile +
                              ". Close that program, then run the command again.\n");
    holder.sendSignal(SIGTERM);
    EXPECT_EQ(holder.finish().exitCode, 0);
}

// Which of `count` copies of the frame the router model strikes with the faults: the
// companion, given the same faults and seed, must strike the same ones.
std::vector<bool> StruckByModel(ProtocolId protocolId, const std::vector<std::string>& texts,
                                std::uint32_t seed, const ByteString& frame, int count) {
    RouterFaults faults;
    // AddFault gives back an empty text when it takes the fault and a message when it does not.
    for (const std::string& text : texts) EXPECT_EQ(AddFault(faults, text), "");
    faults.seed = seed;
    // One model serves all the copies, as one router process does. A new model for each frame
    // would start again from the seed and give each copy the same fate.
    RouterModel model(protocolId);
    model.setFaults(faults);
    std::vector<bool> struck;
    for (int i = 0; i < count; ++i) {
        const RouterReply reply = model.apply(ReadFrames(*FramesOf(protocolId), frame).at(0));
        // A drop fault shows as dropped and a nak fault as refused; either counts as struck.
        struck.push_back(reply.dropped || reply.refused);
    }
    return struck;
}

// nak answers DLE NAK on Pro-Bell at the seeded rate: exactly the frames the seed strikes,
// the others DLE ACK; drop leaves frames unanswered the same way.
TEST(CliSimulateFaults, NakAndDropStrikeTheSeededFrames) {
    struct Case {
        const char* protocol;
        ProtocolId protocolId;
        std::string fault;
        std::string seed;
        ByteString frame;
        ByteString answer;        // to a frame not struck
        ByteString struckAnswer;  // empty: none comes
    };
    const ByteString proBellTake =
        Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEA, 0x10, 0x03});
    // The pesa-4 case sends a query because a Take gets no answer there, so a dropped one could
    // not be told from one obeyed. A fresh router holds source 0 on the four levels, hence the
    // zeros after 012.
    const std::vector<Case> cases = {
        {"pro-bell", ProtocolId::ProBell, "nak=30", "5", proBellTake, Bytes({0x10, 0x06}),
         Bytes({0x10, 0x15})},
        {"pesa-4", ProtocolId::Pesa4, "drop=40", "9", "Y012><\r\n", "01200000000000000\r\n", ""},
    };
    constexpr int kFrames = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::vector<bool> expected =
            StruckByModel(c.protocolId, {c.fault}, static_cast<std::uint32_t>(std::stoul(c.seed)),
                          c.frame, kFrames);
        const auto struckCount = std::count(expected.begin(), expected.end(), true);
        // With 60 frames, more than 7 and fewer than 53 must be struck. A seed that struck none or
        // all would make the comparison below prove little.
        EXPECT_GT(struckCount, kFrames / 8);
        EXPECT_LT(struckCount, kFrames - kFrames / 8);

        PtyPair controller;
        CliProcess router({"simulate", "--protocol", c.protocol, "--device",
                           controller.devicePath(), "--fault", c.fault, "--seed", c.seed});
        ASSERT_TRUE(router.waitForError("listening on " + controller.devicePath(), 10000));
        std::vector<bool> struck;
        for (int i = 0; i < kFrames; ++i) {
            controller.write(c.frame);
            if (c.struckAnswer.empty() && expected[i]) {
                // Nothing comes for a dropped frame; the next one's answer shows it was heard.
                struck.push_back(true);
                continue;
            }
            // The length read is that of the expected answer. If the router drops a frame it
            // should have answered, the read comes back empty, which equals struckAnswer, so the
            // frame is noted as struck and the lists differ below. If it answers a frame it should
            // have dropped, that answer is left on the line and shows up as extra bytes at the
            // end.
            const ByteString got =
                controller.read(expected[i] ? c.struckAnswer.size() : c.answer.size());
            ASSERT_TRUE(got == c.answer || got == c.struckAnswer) << i;
            struck.push_back(got == c.struckAnswer);
        }
        EXPECT_EQ(struck, expected);
        // Nothing more came than the answers read: no dropped frame was answered after all.
        EXPECT_EQ(controller.readFor(200), "");
        router.sendSignal(SIGTERM);
        const CliResult ended = router.finish();
        EXPECT_EQ(ended.exitCode, 0) << ended.err;
        const std::string told = c.fault.rfind("nak", 0) == 0 ? "(nak fault)" : "(drop fault)";
        std::size_t toldCount = 0;
        for (const std::string& line : Lines(ended.out)) {
            // Adds 1 for a row that names the fault, so the router must have told of as many
            // struck frames as the model counted.
            toldCount += line.find(told) != std::string::npos;
        }
        EXPECT_EQ(toldCount, static_cast<std::size_t>(struckCount)) << ended.out;
    }
}

// --delay-ms answers late, but answers, and in order; the crosspoint switched at once.
TEST(CliSimulateFaults, DelayAnswersLateButAnswers) {
    PtyPair controller;
    CliProcess router({"simulate", "--protocol", "pesa-4", "--device", controller.devicePath(),
                       "--delay-ms", "1500"});
    ASSERT_TRUE(router.waitForError("listening on " + controller.devicePath(), 10000));
    EXPECT_TRUE(router.waitForError("Simulated router with answers 1500 ms late.\n"));
    // Three frames go out in one write, but only the two queries get an answer. The Take comes
    // first, so the answer for 12 must show source 5 on levels 1 to 3, while 13 still holds 0.
    controller.write("H0120050050050002:\r\nY012><\r\nY013>=\r\n");
    // Well short of the delay nothing has come; well past it both answers have, in order.
    EXPECT_EQ(controller.readFor(300), "");
    // Two answers of 19 bytes each, 17 characters and the line end, make the 38. The 10 s bound
    // leaves ample room over the 1.5 s delay.
    EXPECT_EQ(controller.read(38, 10000), "01200005005005000\r\n01300000000000000\r\n");
    ASSERT_TRUE(router.waitForOutput("after 1500 ms\n"));
    router.sendSignal(SIGTERM);
    const CliResult ended = router.finish();
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_NE(ended.out.find("-> answered the status of destination 12, answered [30 31 32 30 30 "
                             "30 30 35 30 30 35 30 30 35 30 30 30 0D 0A] after 1500 ms\n"),
              std::string::npos)
        << ended.out;
}

// A bad fault, delay or seed is a usage error that names the bad part, before any line opens.
TEST(CliSimulateFaults, BadFaultTextsAreUsageErrors) {
    struct Case {
        Args more;
        std::string err;
    };
    // Most of these are bad in themselves, some just past a limit, such as level 9 or 60001 ms.
    // nak=10 is well formed and fails only because the run below uses pesa-4. Where a good fault
    // comes before a bad one, the message names the bad one.
    const std::vector<Case> cases = {
        {{"--fault", "wrong=5:2"},
         "kvlrtr-cli: --fault wrong=5:2 needs DEST:LEVEL:SOURCE, such as wrong=12:2:5\n"},
        {{"--fault", "stuck=12:2", "--fault", "stuck=12:9"},
         "kvlrtr-cli: --fault stuck=12:9: level 9 is not 1 to 8\n"},
        {{"--fault", "drop=150"},
         "kvlrtr-cli: --fault drop=150: the percent 150 is not 0 to 100\n"},
        {{"--fault", "slow=3"},
         "kvlrtr-cli: --fault a fault is stuck=DEST:LEVEL, wrong=DEST:LEVEL:SOURCE, "
         "drop=PERCENT or nak=PERCENT, not \"slow=3\"\n"},
        {{"--fault", "nak=10"},
         "kvlrtr-cli: --fault nak=10 needs --protocol pro-bell: no other protocol answers DLE "
         "NAK\n"},
        {{"--delay-ms", "60001"},
         "kvlrtr-cli: --delay-ms must be a number from 0 to 60000, not \"60001\"\n"},
        {{"--seed", "-1"},
         "kvlrtr-cli: --seed must be a number from 0 to 2147483647, not \"-1\"\n"},
        {{"--delay-ms", "5", "--delay-ms", "6"},
         "kvlrtr-cli: --delay-ms is given 2 times; give it once\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const CliResult result =
            RunCli(With({"simulate", "--protocol", "pesa-4", "--pty"}, c.more));
        // The status and the full text of the message are both fixed here, so rewording a message
        // means changing its case as well.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");  // no pseudo-terminal was made
    }
}

}  // namespace
}  // namespace kvl::test
