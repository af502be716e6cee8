// kvlrtr-cli without a port: protocols, frame and decode, run as a user runs them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "ByteString.h"
#include "CliProcess.h"
#include "HexDump.h"

namespace kvl::test {
namespace {

using Args = std::vector<std::string>;

// The window's shared example: levels 1 to 3, source 5, destination 12, labels CAM1, MON2.
Args Example(const std::string& protocol, const std::string& op) {
    // The same set goes to each protocol, whether or not its frame carries all of it: Leitch gets
    // the labels too and must neither complain nor change its frame. In "11100000" the first flag
    // is level 1. Leitch makes "@ X:012/B,4" of the set: levels 0, 1 and 2, destination 12 as hex
    // B, source 5 as 4.
    return {"--protocol",
            protocol,
            "--op",
            op,
            "--levels",
            "11100000",
            "--source",
            "5",
            "--destination",
            "12",
            "--source-label",
            "CAM1",
            "--destination-label",
            "MON2"};
}

// Options not in `more` are left to the program's defaults, which the plain take shows: "@
// X:012/0,0" is levels 1 to 3, destination 1 and source 1.
Args Command(const std::string& protocol, const std::string& op, const Args& more) {
    return With({"--protocol", protocol, "--op", op}, more);
}

// Takes the list by value, so the case's own arguments stay unchanged. An empty list becomes the
// command word alone, which is how the defaults are tested.
Args Frame(Args args) {
    args.insert(args.begin(), "frame");
    return args;
}

struct FrameCase {
    const char* name;
    // Without the word "frame", which the loop puts in front.
    Args args;
    // The raw bytes, with checksums written out and not computed. For Pro-Bell the message bytes,
    // their count and the checksum add up to 00 in the low byte: 02 00 00 0B 04 sum to 11, the
    // count 05 makes 16, and EA brings it to 100. A 10 among the message bytes is sent twice but
    // summed and counted once: 02 10 00 00 10 and 05 give 27, so the checksum is D9.
    ByteString frame;
};

// Known frames of every protocol, in the window's default hex form.
TEST(CliFrame, PrintsTheFrameTheWindowSends) {
    // A take counts from zero, so destination 12 is 011 and source 5 is 004. The Ross query
    // further down sends its destination as given, R012, which is why its last number is 999 while
    // a take reaches source 1000.
    const ByteString rossExampleTake = "Z011,004,---,---,---,---,---,---,---\r";
    // Numbers are mostly sent less one, and the cases sit at the ends of what fits: Utah sends
    // 1000 as 999, the last number of three digits. Sony sends its numbers as they are in one
    // byte, so 255 is FF. Others pin a change of form: Pesa writes 1024 as A24, the A standing for
    // ten hundreds. The checksum cases of 00 are there because a zero byte or "00" must be sent
    // like any other value and not dropped.
    const std::vector<FrameCase> cases = {
        // Leitch
        {"leitch example", Example("leitch", "take"),
         Bytes({0x40, 0x20, 0x58, 0x3A, 0x30, 0x31, 0x32, 0x2F, 0x42, 0x2C, 0x34, 0x0D})},
        {"the window's defaults",
         {},
         Bytes({0x40, 0x20, 0x58, 0x3A, 0x30, 0x31, 0x32, 0x2F, 0x30, 0x2C, 0x30, 0x0D})},
        {"protocol by id",
         {"--protocol", "1"},
         Bytes({0x40, 0x20, 0x58, 0x3A, 0x30, 0x31, 0x32, 0x2F, 0x30, 0x2C, 0x30, 0x0D})},
        {"levels as a list",
         Command("leitch", "take", {"--levels", "1,2,3", "--source", "5", "--destination", "12"}),
         Bytes({0x40, 0x20, 0x58, 0x3A, 0x30, 0x31, 0x32, 0x2F, 0x42, 0x2C, 0x34, 0x0D})},
        {"a list of one level", Command("leitch", "take", {"--levels", "8"}),
         Bytes({0x40, 0x20, 0x58, 0x3A, 0x37, 0x2F, 0x30, 0x2C, 0x30, 0x0D})},
        {"an empty list selects no level",
         Command("leitch", "take", {"--levels", "", "--source", "1024"}),
         Bytes({0x40, 0x20, 0x58, 0x3A, 0x2F, 0x30, 0x2C, 0x33, 0x46, 0x46, 0x0D})},
        // Utah
        {"utah take", Example("utah", "take"),
         Bytes({0x01, 0x47, 0x40, 0x30, 0x30, 0x34, 0x30, 0x31, 0x31, 0x0D})},
        {"utah query", Example("utah", "query"), Bytes({0x1B, 0x4C, 0x30, 0x31, 0x31, 0x0D})},
        {"utah 1000 is the last number",
         Command("utah", "take", {"--source", "1000", "--destination", "1000"}),
         Bytes({0x01, 0x47, 0x40, 0x39, 0x39, 0x39, 0x39, 0x39, 0x39, 0x0D})},
        // Pro-Bell: one frame per level, joined
        {"pro-bell take", Example("pro-bell", "take"),
         Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x0B, 0x04, 0x05, 0xEA, 0x10, 0x03,
                0x10, 0x02, 0x02, 0x01, 0x00, 0x0B, 0x04, 0x05, 0xE9, 0x10, 0x03,
                0x10, 0x02, 0x02, 0x02, 0x00, 0x0B, 0x04, 0x05, 0xE8, 0x10, 0x03})},
        {"pro-bell query", Example("pro-bell", "query"),
         Bytes({0x10, 0x02, 0x01, 0x17, 0x00, 0x0B, 0x04, 0xD9, 0x10, 0x03})},
        {"pro-bell matrix 2, level 8",
         Command("pro-bell", "take",
                 {"--levels", "00000001", "--source", "1024", "--destination", "1024", "--matrix",
                  "2"}),
         Bytes({0x10, 0x02, 0x02, 0x27, 0x77, 0x7F, 0x7F, 0x05, 0x5D, 0x10, 0x03})},
        {"pro-bell DLE doubled",
         Command("pro-bell", "take", {"--levels", "1", "--source", "17", "--matrix", "1"}),
         Bytes({0x10, 0x02, 0x02, 0x10, 0x10, 0x00, 0x00, 0x10, 0x10, 0x05, 0xD9, 0x10, 0x03})},
        {"pro-bell checksum 00",
         Command("pro-bell", "take", {"--levels", "1", "--source", "123", "--destination", "128"}),
         Bytes({0x10, 0x02, 0x02, 0x00, 0x00, 0x7F, 0x7A, 0x05, 0x00, 0x10, 0x03})},
        {"pro-bell query doubles its DLE",
         Command("pro-bell", "query", {"--levels", "00000000", "--destination", "1024"}),
         Bytes({0x10, 0x02, 0x01, 0x10, 0x10, 0x70, 0x7F, 0x04, 0xFC, 0x10, 0x03})},
        // Sony
        {"sony take", Example("sony", "take"),
         Bytes({0x02, 0x06, 0x31, 0x01, 0x01, 0x22, 0x05, 0x0C, 0x94})},
        {"sony 255 is the last number",
         Command("sony", "take", {"--source", "255", "--destination", "255"}),
         Bytes({0x02, 0x06, 0x31, 0x01, 0x01, 0x22, 0xFF, 0xFF, 0xA7})},
        // GVG-7000: by name and by number differ for Take only
        {"gvg take by name", Example("gvg-name", "take"),
         Bytes({0x01, 0x4E, 0x30, 0x54, 0x44, 0x09, 0x4D, 0x4F, 0x4E, 0x32, 0x09, 0x43, 0x41, 0x4D,
                0x31, 0x42, 0x41, 0x04})},
        {"gvg take by number", Example("gvg-number", "take"),
         Bytes({0x01, 0x4E, 0x30, 0x54, 0x49, 0x09, 0x30, 0x30, 0x30, 0x42, 0x09, 0x30, 0x30, 0x30,
                0x34, 0x33, 0x44, 0x04})},
        {"gvg lock", Example("gvg-number", "lock"),
         Bytes({0x01, 0x4E, 0x30, 0x50, 0x52, 0x09, 0x4D, 0x4F, 0x4E, 0x32, 0x09,
                0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x46, 0x46, 0x30, 0x36, 0x04})},
        {"gvg unlock", Example("gvg-name", "unlock"),
         Bytes({0x01, 0x4E, 0x30, 0x55, 0x50, 0x09, 0x4D, 0x4F, 0x4E, 0x32, 0x09,
                0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x46, 0x46, 0x30, 0x33, 0x04})},
        {"gvg query", Example("gvg-name", "query"),
         Bytes({0x01, 0x4E, 0x30, 0x51, 0x49, 0x09, 0x30, 0x30, 0x30, 0x42, 0x09,
                0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31, 0x38, 0x33, 0x04})},
        {"gvg take with empty labels", Command("gvg-name", "take", {}),
         Bytes({0x01, 0x4E, 0x30, 0x54, 0x44, 0x09, 0x09, 0x44, 0x38, 0x04})},
        {"gvg checksum 00",
         Command("gvg-number", "take", {"--source", "1024", "--destination", "173"}),
         Bytes({0x01, 0x4E, 0x30, 0x54, 0x49, 0x09, 0x30, 0x30, 0x41, 0x43, 0x09, 0x30, 0x33, 0x46,
                0x46, 0x30, 0x30, 0x04})},
        // Labels as the window treats them: trimmed, cut to eight, Latin-1 bytes
        {"label trimmed, inner space kept",
         Command("gvg-name", "lock", {"--destination-label", "  VTR 12 "}),
         Bytes({0x01, 0x4E, 0x30, 0x50, 0x52, 0x09, 0x56, 0x54, 0x52, 0x20, 0x31, 0x32,
                0x09, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x46, 0x46, 0x41, 0x33, 0x04})},
        {"nine-character label cut to eight",
         Command("gvg-name", "lock", {"--destination-label", "ABCDEFGHI"}),
         Bytes({0x01, 0x4E, 0x30, 0x50, 0x52, 0x09, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                0x48, 0x09, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x46, 0x46, 0x46, 0x45, 0x04})},
        {"Latin-1 label goes out as one byte",
         Command("gvg-name", "lock", {"--destination-label", "MON\u00C9"}),
         Bytes({0x01, 0x4E, 0x30, 0x50, 0x52, 0x09, 0x4D, 0x4F, 0x4E, 0xC9, 0x09,
                0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x46, 0x46, 0x36, 0x46, 0x04})},
        // BTS
        {"bts take", Example("bts", "take"),
         Bytes({0x5A, 0x53, 0x30, 0x31, 0x31, 0x30, 0x30, 0x34, 0x0D})},
        {"bts query", Example("bts", "query"), Bytes({0x5A, 0x52, 0x30, 0x31, 0x31, 0x0D})},
        {"bts 1000 is the last number",
         Command("bts", "take", {"--source", "1000", "--destination", "100"}),
         Bytes({0x5A, 0x53, 0x30, 0x39, 0x39, 0x39, 0x39, 0x39, 0x0D})},
        // Pesa
        {"pesa 4-level take", Example("pesa-4", "take"),
         Bytes({0x48, 0x30, 0x31, 0x32, 0x30, 0x30, 0x35, 0x30, 0x30, 0x35,
                0x30, 0x30, 0x35, 0x30, 0x30, 0x30, 0x32, 0x3A, 0x0D, 0x0A})},
        {"pesa 6-level take", Example("pesa-6", "take"),
         Bytes({0x48, 0x30, 0x31, 0x32, 0x30, 0x30, 0x35, 0x30, 0x30, 0x35, 0x30, 0x30, 0x35,
                0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x34, 0x3A, 0x0D, 0x0A})},
        {"pesa query", Example("pesa-6", "query"),
         Bytes({0x59, 0x30, 0x31, 0x32, 0x3E, 0x3C, 0x0D, 0x0A})},
        {"pesa A form for 1024", Command("pesa-4", "take", {"--levels", "1", "--source", "1024"}),
         Bytes({0x48, 0x30, 0x30, 0x31, 0x41, 0x32, 0x34, 0x30, 0x30, 0x30,
                0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x33, 0x30, 0x0D, 0x0A})},
        {"pesa query checksum 00", Command("pesa-4", "query", {"--destination", "1024"}),
         Bytes({0x59, 0x41, 0x32, 0x34, 0x30, 0x30, 0x0D, 0x0A})},
        // ESBus
        {"esbus take", Example("esbus", "take"),
         Bytes({0x02, 0x07, 0x42, 0x00, 0x01, 0x00, 0x05, 0x00, 0x0C, 0xA5})},
        {"esbus lowest level, 255",
         Command("esbus", "take",
                 {"--levels", "00000001", "--source", "255", "--destination", "255"}),
         Bytes({0x02, 0x07, 0x42, 0x00, 0x08, 0x00, 0xFF, 0x00, 0xFF, 0xB1})},
        // NVision
        {"nvision take", Example("nvision", "take"),
         Bytes({0xFF, 0xFE, 0x00, 0xF0, 0x00, 0x05, 0x20, 0x00, 0x05, 0x00, 0x0C, 0x24})},
        {"nvision 1024", Command("nvision", "take", {"--source", "1024"}),
         Bytes({0xFF, 0xFE, 0x00, 0xF0, 0x00, 0x05, 0x20, 0x04, 0x00, 0x00, 0x01, 0x18})},
        // VideoQuip
        {"videoquip take", Example("videoquip", "take"), Bytes({0xA1, 0x05, 0x05})},
        {"videoquip query", Example("videoquip", "query"), Bytes({0xC1})},
        {"videoquip 10 is the last source", Command("videoquip", "take", {"--source", "10"}),
         Bytes({0xA1, 0x0A, 0x0A})},
        // Evertz/Quartz
        {"quartz take", Example("quartz", "take"),
         Bytes({0x2E, 0x53, 0x56, 0x41, 0x42, 0x31, 0x32, 0x2C, 0x35, 0x0D})},
        {"quartz query", Example("quartz", "query"),
         Bytes({0x2E, 0x49, 0x56, 0x41, 0x42, 0x31, 0x32, 0x0D})},
        {"quartz longest take",
         Command("quartz", "take",
                 {"--levels", "11111111", "--source", "1024", "--destination", "1000"}),
         ".SVABCDEFG1000,1024\r"},
        // Tekron
        {"tekron take", Example("tekron", "take"),
         Bytes({0x53, 0x30, 0x31, 0x41, 0x41, 0x41, 0x41, 0x34, 0x41, 0x41, 0x41,
                0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0xB7, 0x0D})},
        {"tekron 208 is the last source",
         Command("tekron", "take", {"--source", "208", "--destination", "2"}),
         Bytes({0x53, 0x30, 0x31, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41,
                0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0xFF, 0x41, 0x82, 0x0D})},
        // ProBel Matrix: multiplier byte and 7-bit checksum
        {"probel-matrix take", Example("probel-matrix", "take"),
         Bytes({0xFF, 0x02, 0x00, 0x0B, 0x04, 0x6F})},
        {"probel-matrix query", Example("probel-matrix", "query"),
         Bytes({0xFF, 0x01, 0x00, 0x0B, 0x74})},
        {"probel-matrix 1 to 1", Command("probel-matrix", "take", {}),
         Bytes({0xFF, 0x02, 0x00, 0x00, 0x00, 0x7E})},
        {"probel-matrix 1024 to 1024",
         Command("probel-matrix", "take", {"--source", "1024", "--destination", "1024"}),
         Bytes({0xFF, 0x02, 0x77, 0x7F, 0x7F, 0x09})},
        {"probel-matrix 129 to 130",
         Command("probel-matrix", "take", {"--source", "129", "--destination", "130"}),
         Bytes({0xFF, 0x02, 0x11, 0x01, 0x00, 0x6C})},
        {"probel-matrix query checksum 00",
         Command("probel-matrix", "query", {"--destination", "128"}),
         Bytes({0xFF, 0x01, 0x00, 0x7F, 0x00})},
        // Ross NK
        {"ross take", Example("ross-nk", "take"), rossExampleTake},
        {"ross query", Example("ross-nk", "query"), Bytes({0x52, 0x30, 0x31, 0x32, 0x0D})},
        {"ross query 999 is the last", Command("ross-nk", "query", {"--destination", "999"}),
         Bytes({0x52, 0x39, 0x39, 0x39, 0x0D})},
    };
    for (const FrameCase& c : cases) {
        // Names the case in a failure's message; the loop would otherwise report the same line for
        // each of them.
        SCOPED_TRACE(c.name);
        const CliResult result = RunCli(Frame(c.args));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Standard output is the dump and one newline, nothing else. Comparing dumps also keeps a
        // failure readable when the frame holds control bytes.
        EXPECT_EQ(result.out, HexDump(c.frame) + "\n");
        EXPECT_EQ(result.err, "");
    }
}

// Here the arguments are the full command line, "frame" included, and `out` is the exact standard
// output.
struct FormatCase {
    const char* name;
    Args args;
    std::string out;
};

TEST(CliFrame, RawAndTextForms) {
    // Raw output must pass 00, CR and LF unchanged and add no newline, so that it can be piped on
    // as a frame. Text puts one glyph for each byte and then a newline: 0D shows as a note, 00 as
    // a blank, D9 as a box corner. In hex a byte below 10 has one digit, so the last byte is "D",
    // and two blanks follow it before the newline.
    const std::vector<FormatCase> cases = {
        {"raw bytes exactly, 00 and DLE included, no newline",
         Frame({"--protocol", "pro-bell", "--op", "query", "--source", "5", "--destination", "12",
                "--format", "raw"}),
         Bytes({0x10, 0x02, 0x01, 0x17, 0x00, 0x0B, 0x04, 0xD9, 0x10, 0x03})},
        {"raw CR LF stays CR LF",
         Frame({"--protocol", "pesa-4", "--op", "query", "--destination", "12", "--format", "raw"}),
         Bytes({0x59, 0x30, 0x31, 0x32, 0x3E, 0x3C, 0x0D, 0x0A})},
        {"text of the default take", Frame({"--format", "text"}), "@ X:012/0,0\u266A\n"},
        {"text shows control characters as glyphs",
         Frame({"--protocol", "pro-bell", "--op", "query", "--source", "5", "--destination", "12",
                "--format", "text"}),
         "\u25BA\u263B\u263A\u21A8 \u2642\u2666\u2518\u25BA\u2665\n"},
        {"hex is the default", Frame({"--format", "hex"}),
         "40  20  58  3A  30  31  32  2F  30  2C  30  D  \n"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = RunCli(c.args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // Both sides go through HexDump, raw output too, so that a differing 00 or CR can be seen
        // in the failure.
        EXPECT_EQ(HexDump(result.out), HexDump(c.out));
    }
}

struct NoFrameCase {
    Args args;
    // Without the "kvlrtr-cli: " in front and the newline behind, which the check adds.
    std::string reason;
};

// Exit 3 with the reason, and nothing on standard output.
TEST(CliFrame, NoFrameExitsWithTheReason) {
    // The options themselves are valid here; it is the protocol that has no such frame or no room
    // for the number. Source 1024 is within --source's range but BTS sends three digits of the
    // number less one, so 1000 goes out as 999 and 1001 would need a fourth. An empty level list
    // stops Pro-Bell, which sends one frame per level, while Leitch still gives a frame with no
    // level in it.
    const std::vector<NoFrameCase> cases = {
        {Command("leitch", "lock", {}), "Leitch has no Lock frame"},
        {Command("utah", "unlock", {}), "Utah has no Unlock frame"},
        {Command("tekron", "query", {}), "Tekron has no Query frame"},
        {Command("image", "take", {}), "Image has no frames: its protocol box cannot be selected"},
        {Command("6", "query", {}), "KVL has no frames: its protocol box cannot be selected"},
        {Command("pro-bell", "take", {"--levels", ""}),
         "Pro-Bell Take gives no frame with no level selected"},
        // Numbers a frame cannot carry: the window's notice
        {Command("bts", "take", {"--source", "1024"}),
         "Source 1024 does not fit a BTS frame (sources 1 to 1000)"},
        {Command("bts", "query", {"--destination", "1001"}),
         "Destination 1001 does not fit a BTS frame (destinations 1 to 1000)"},
        {Command("utah", "take", {"--destination", "1001"}),
         "Destination 1001 does not fit a Utah frame (destinations 1 to 1000)"},
        {Command("sony", "take", {"--source", "256"}),
         "Source 256 does not fit a Sony frame (sources 1 to 255)"},
        {Command("esbus", "take", {"--destination", "256"}),
         "Destination 256 does not fit an ESBus frame (destinations 1 to 255)"},
        {Command("tekron", "take", {"--destination", "17"}),
         "Destination 17 does not fit a Tekron frame (destinations 1 to 16)"},
        {Command("tekron", "take", {"--source", "209"}),
         "Source 209 does not fit a Tekron frame (sources 1 to 208)"},
        {Command("videoquip", "take", {"--source", "11"}),
         "Source 11 does not fit a VideoQuip frame (sources 1 to 10)"},
        {Command("ross-nk", "take", {"--source", "1001"}),
         "Source 1001 does not fit a Ross NK frame (sources 1 to 1000)"},
        {Command("ross-nk", "query", {"--destination", "1000"}),
         "Destination 1000 does not fit a Ross NK frame (destinations 1 to 999)"},
    };
    for (const NoFrameCase& c : cases) {
        SCOPED_TRACE(c.reason);
        const CliResult result = RunCli(Frame(c.args));
        // 3 rather than the 2 of a usage error: source 1025, outside the option's own range, gives
        // 2, and source 1024 for BTS gives 3.
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "kvlrtr-cli: " + c.reason + "\n");
    }
}

struct UsageCase {
    // The full command line; the first case has none at all.
    Args args;
    std::string reason;  // a part of the one line on standard error
};

// Exit 2, with the reason in one line on standard error and nothing on standard output.
TEST(CliUsage, ErrorsExitWithTwoAndOneLine) {
    // Several cases guard the message itself. A newline in an argument is quoted as \x0a, or the
    // message would break into two lines. "%1" is the placeholder of QString::arg, and quoted
    // input has to come out as it was typed. Label positions count characters from 1, so the tab
    // in "CAM\t1" is character 4. U+0085 lies within Latin-1 and is refused all the same, as a
    // control character. A label of nine characters is accepted and cut to eight; ten are an
    // error.
    const std::vector<UsageCase> cases = {
        {{}, "no command given"},
        {{"switch"}, "unknown command \"switch\""},
        {{"frame", "--bogus"}, "Unknown option 'bogus'"},
        {{"frame", "extra"}, "frame takes options only, not \"extra\""},
        {{"frame", "--source"}, "Missing value after '--source'"},
        {Frame({"--protocol", "foo"}), "unknown protocol \"foo\""},
        {Frame({"--protocol", "0"}), "unknown protocol \"0\""},
        {Frame({"--protocol", "19"}), "unknown protocol \"19\""},
        {Frame({"--protocol", "a\nb"}), "unknown protocol \"a\\x0ab\""},
        {Frame({"--protocol", "%1"}), "unknown protocol \"%1\": give an id from 1 to 18"},
        {Frame({"--source-label", "%1%1%1%1%1"}), "\"%1%1%1%1%1\" has 10"},
        {{"frame", "--a\nb"}, "Unknown option 'a\\x0ab'"},
        {{"send", "--device", "/dev/null", "--settings", "9600,N,8,1\n"}, "\"9600,N,8,1\\x0a\""},
        {Frame({"--op", "switch"}), "--op must be take, lock, unlock or query, not \"switch\""},
        {Frame({"--source", "0"}), "--source must be a number from 1 to 1024, not \"0\""},
        {Frame({"--source", "1025"}), "--source must be a number from 1 to 1024, not \"1025\""},
        {Frame({"--source", "5x"}), "--source must be a number from 1 to 1024"},
        {Frame({"--source", ""}), "--source must be a number from 1 to 1024"},
        {Frame({"--destination", "2000"}), "--destination must be a number from 1 to 1024"},
        {Frame({"--matrix", "3"}), "--matrix must be a number from 0 to 2, not \"3\""},
        {Frame({"--levels", "9"}), "--levels must be eight flags"},
        {Frame({"--levels", "1,9"}), "--levels must be eight flags"},
        {Frame({"--levels", "1110000"}), "--levels must be eight flags"},
        {Frame({"--levels", "1,,2"}), "--levels must be eight flags"},
        {Frame({"--levels", "11100002"}), "--levels must be eight flags"},
        {Frame({"--format", "bin"}), "--format must be hex, raw, text or json, not \"bin\""},
        {Frame({"--source-label", "ABCDEFGHIJ"}), "--source-label holds at most 9 characters"},
        {Frame({"--source-label", "CAM\t1"}), "character 4 is U+0009"},
        {Frame({"--destination-label", "MON\x7F"}), "character 4 is U+007F"},
        {Frame({"--destination-label", "MON\u0085"}), "character 4 is U+0085"},
        {Frame({"--source-label", "\u03A9"}), "character 1 is U+03A9"},
        {Frame({"--source-label", "CAM\u20AC"}), "character 4 is U+20AC"},
        {{"decode", "--protocol", "pesa-4", "--hex", "30 3G"}, "\"3G\" is not a byte"},
        {{"decode", "--protocol", "pesa-4", "--format", "rows"},
         "--format must be grid, record or json"},
        {{"send", "--protocol", "leitch"},
         "give one of --port N, --device PATH and --port-name NAME"},
        {{"send", "--port", "1", "--device", "/dev/null"}, "give one of --port N, --device"},
        {{"send", "--device", "/dev/null", "--port-name", "Rack"}, "give one of --port N"},
        {{"send", "--port", "73"}, "--port must be a number from 1 to 72, not \"73\""},
        {{"send", "--port", "0"}, "--port must be a number from 1 to 72"},
        {{"send", "--device", ""}, "--device needs the path of a device"},
        {{"send", "--device", "/dev/null", "--settings", "9600,N,8"}, "need four pieces"},
        {{"send", "--device", "/dev/null", "--settings", "9601,N,8,1"},
         "the baud rate \"9601\" is not one of"},
        {{"send", "--device", "/dev/null", "--settings", "9600,X,8,1"}, "parity \"X\""},
        {{"send", "--device", "/dev/null", "--settings", "9600,N,5,1"}, "byte size \"5\""},
        {{"send", "--device", "/dev/null", "--settings", "9600,N,8,1.5"}, "1.5 stop bits"},
        {{"send", "--device", "/dev/null", "--read-ms", "-5"}, "--read-ms must be a number"},
        {{"send", "--device", "/dev/null", "--source", "1025"}, "--source must be a number"},
        {{"monitor", "--device", "/dev/null", "--seconds", "soon"}, "--seconds must be a number"},
        {{"monitor"}, "give one of --port N, --device PATH and --port-name NAME"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.reason);
        const CliResult result = RunCli(c.args);
        // Many of the send cases name /dev/null, which is no serial port. A port that cannot be
        // used ends with 4, so 2 here shows that the options are checked before the device is
        // opened.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        // rfind with position 0 looks at the start alone, which makes it a test for the prefix.
        EXPECT_EQ(result.err.rfind("kvlrtr-cli: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        // Catches a control character echoed as it is, and a usage text printed behind the reason.
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    }
}

TEST(CliUsage, HelpAndVersion) {
    const CliResult top = RunCli({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_EQ(top.out.rfind("Usage: kvlrtr-cli COMMAND [options]\n", 0), 0u) << top.out;
    // The blanks around the name tie the match to the command list, so that the word inside a
    // sentence does not count.
    for (const char* command : {"protocols", "frame", "decode", "send", "monitor"}) {
        EXPECT_NE(top.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    }

    // What each help has to mention at least, not the full set: --capture, for one, is an option
    // of monitor and not listed here. A new option passes unnoticed until it is added.
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"protocols", {}},
        {"frame",
         {"--protocol", "--op", "--levels", "--source", "--destination", "--source-label",
          "--destination-label", "--matrix", "--format"}},
        {"decode", {"--protocol", "--hex", "--format"}},
        {"send", {"--protocol", "--port", "--device", "--settings", "--read-ms", "--ack"}},
        {"monitor", {"--port", "--device", "--settings", "--seconds"}},
    };
    for (const auto& [command, options] : commands) {
        SCOPED_TRACE(command);
        const CliResult help = RunCli({command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        // Each command's help opens with its own name, so help that fell back to the general text
        // fails here.
        EXPECT_EQ(help.out.rfind("Usage: kvlrtr-cli " + command + " [options]\n", 0), 0u)
            << help.out;
        for (const std::string& option : options) {
            EXPECT_NE(help.out.find(option), std::string::npos) << option;
        }
    }

    const CliResult version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // regex_match has to cover the whole output, so it is one line of three numbers, as
    // "kvlrtr-cli 1.2.3", and nothing around it.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("kvlrtr-cli [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version.out;
}

// The columns of a protocols line: id, name, caption, the tool tip where there is one, and
// what the protocol gives.
std::vector<std::string> Columns(const std::string& line) {
    // Two blanks or more part the columns, so a single blank stays inside one: "Pesa (4 Level)"
    // and "take query decode" are one column each.
    static const std::regex gap(" {2,}");
    std::vector<std::string> columns;
    // Without this, blanks in front of an id would give an empty first column. The line needs a
    // character that is not blank: for a line without one, substr gets npos and throws. The
    // trimmed text has its own variable because the iterators below point into it.
    const std::string trimmed = line.substr(line.find_first_not_of(' '));
    // -1 asks for the text between the matches instead of the matches themselves, which splits the
    // line at its gaps.
    for (std::sregex_token_iterator it(trimmed.begin(), trimmed.end(), gap, -1), end; it != end;
         ++it) {
        columns.push_back(*it);
    }
    return columns;
}

TEST(CliProtocols, OneLinePerProtocol) {
    using Row = std::vector<std::string>;
    // A row has five columns where there is a tool tip and four elsewhere. The tips tell 7 from
    // 16, which share the caption GVG-7000. The last column has to agree with the other tests:
    // "none" for the two protocols that have no frames, and "decode" for the two Pesa forms.
    const std::vector<Row> expected = {
        {"1", "leitch", "Leitch", "take"},
        {"2", "image", "Image", "none"},
        {"3", "utah", "Utah", "take query"},
        {"4", "pro-bell", "Pro-Bell", "take query"},
        {"5", "sony", "Sony", "take"},
        {"6", "kvl", "KVL", "none"},
        {"7", "gvg-name", "GVG-7000", "GVG 7000 by Name", "take lock unlock query"},
        {"8", "bts", "BTS", "take query"},
        {"9", "pesa-4", "Pesa (4 Level)", "take query decode"},
        {"10", "pesa-6", "Pesa (6 Level)", "take query decode"},
        {"11", "esbus", "ESBus", "take"},
        {"12", "nvision", "NVision", "take"},
        {"13", "videoquip", "VideoQuip", "take query"},
        {"14", "quartz", "Evertz/Quartz", "take query"},
        {"15", "tekron", "Tekron", "take"},
        {"16", "gvg-number", "GVG-7000", "GVG 7000 by Number", "take lock unlock query"},
        {"17", "probel-matrix", "ProBel Matrix", "take query"},
        {"18", "ross-nk", "Ross NK", "take query"},
    };
    const CliResult result = RunCli({"protocols"});
    EXPECT_EQ(result.exitCode, 0);
    const std::vector<std::string> lines = Lines(result.out);
    // Stops the test on a wrong count, since the loop takes expected[i] for each line printed.
    ASSERT_EQ(lines.size(), expected.size()) << result.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(Columns(lines[i]), expected[i]) << lines[i];
    }
}

// The window's grid after Decode: the source on level k in the row labelled k.
std::string Grid(const std::vector<std::string>& rowSources) {
    // The header's "Levels" and two blanks take eight columns, as do a row's digit and its seven
    // blanks, so the source stands under "Source Label". Rows count from 1, so callers pass eight
    // sources, with "0000" for levels the answer does not have.
    std::string grid = "Levels  Source Label  Physical Input  Locked\n";
    for (std::size_t row = 0; row < rowSources.size(); ++row) {
        grid += std::to_string(row + 1) + "       " + rowSources[row] + "\n";
    }
    return grid;
}

struct DecodeCase {
    const char* name;
    Args args;
    // What the program finds on standard input, also when --hex is given and it should leave it
    // alone.
    std::string input;
    std::string out;
    int exitCode = 0;  // 3: the answer is shorter than the layout, the grid printed all the same
    std::string err = {};  // what standard error says then
};

TEST(CliDecode, PesaAnswerAsGridOrRecord) {
    // Seventeen characters: destination 012, two more that the grid does not show, then three for
    // each level: 005, 005, A24 and 000. A24 is 1024, as the A counts ten hundreds. The six-level
    // form has three characters after the destination and six sources, 24 in all.
    const std::string fourLevel = "01200005005A24000";
    const std::string fourLevelGrid =
        Grid({"0005", "0005", "1024", "0000", "0000", "0000", "0000", "0000"});
    // Round brackets, as braces would make a string of the two characters with code 8 and blank.
    const std::string blank8(8, ' ');
    // The short answers show that missing levels read as 0000 and the output is still complete.
    // With 16 bytes it is even the same as for the full answer, since level 4 was 000 anyway; exit
    // 3 and the message are what tells them apart. Read as six levels, the four-level answer
    // starts its sources one character later: 050, 05A and 240 give 0050, 0005 and 0240, and the
    // two characters left over are not read. A CR LF behind a full answer does no harm.
    const std::vector<DecodeCase> cases = {
        {"four levels from standard input",
         {"decode", "--protocol", "pesa-4"},
         fourLevel,
         fourLevelGrid},
        {"the same answer as hex, standard input left alone",
         {"decode", "--protocol", "9", "--hex",
          "30 31 32 30 30 30 30 35 30 30 35 41 32 34 30 30 30"},
         "99999999999999999999999",
         fourLevelGrid},
        {"hex in the window's dump form",
         {"decode", "--protocol", "pesa-4", "--hex", HexDump(fourLevel)},
         "",
         fourLevelGrid},
        {"the status record",
         {"decode", "--protocol", "pesa-4", "--format", "record"},
         fourLevel,
         "P0012" + blank8 + "0005" + blank8 + "0005" + blank8 + "1024" + blank8 + "0000" + blank8 +
             "0000" + blank8 + "0000" + blank8 + "0000" + blank8 + "0000     \n"},
        {"six levels",
         {"decode", "--protocol", "pesa-6"},
         "012000005006007008A24010",
         Grid({"0005", "0006", "0007", "0008", "1024", "0010", "0000", "0000"})},
        {"four levels, a source of its own on each",
         {"decode", "--protocol", "pesa-4"},
         "01200011022033044\r\n",
         Grid({"0011", "0022", "0033", "0044", "0000", "0000", "0000", "0000"})},
        {"an empty answer still fills the grid, and exits 3",
         {"decode", "--protocol", "pesa-4"},
         "",
         Grid({"0000", "0000", "0000", "0000", "0000", "0000", "0000", "0000"}),
         3,
         "kvlrtr-cli: the answer is empty; Pesa (4 Level) needs 17: levels it does not reach "
         "show 0000\n"},
        {"bytes that are no answer at all",
         {"decode", "--protocol", "pesa-4"},
         Bytes({0x00, 0xFF, 0x10, 0x02, 0x0D, 0x0A, 0x80}),
         Grid({"0000", "0000", "0000", "0000", "0000", "0000", "0000", "0000"}),
         3,
         "kvlrtr-cli: the answer is 7 bytes; Pesa (4 Level) needs 17: levels it does not reach "
         "show 0000\n"},
        {"one byte short: level 4 is not read",
         {"decode", "--protocol", "pesa-4", "--format", "record"},
         fourLevel.substr(0, 16),
         "P0012" + blank8 + "0005" + blank8 + "0005" + blank8 + "1024" + blank8 + "0000" + blank8 +
             "0000" + blank8 + "0000" + blank8 + "0000" + blank8 + "0000     \n",
         3,
         "kvlrtr-cli: the answer is 16 bytes; Pesa (4 Level) needs 17: levels it does not reach "
         "show 0000\n"},
        {"a four-level answer read as six levels",
         {"decode", "--protocol", "pesa-6"},
         fourLevel,
         Grid({"0050", "0005", "0240", "0000", "0000", "0000", "0000", "0000"}),
         3,
         "kvlrtr-cli: the answer is 17 bytes; Pesa (6 Level) needs 24: levels it does not reach "
         "show 0000\n"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult result = RunCli(c.args, c.input);
        // Checked beside the output and not instead of it, since a short answer must give both the
        // grid and a 3.
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
        // Empty for the full answers, so a warning on a good answer fails as well.
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(CliDecode, ProtocolWithoutDecoderGivesNoRecord) {
    for (const char* protocol : {"leitch", "gvg-name", "probel-matrix", "image"}) {
        SCOPED_TRACE(protocol);
        // The input is a good Pesa answer, so it is the protocol that gets refused and not the
        // bytes.
        const CliResult result = RunCli({"decode", "--protocol", protocol}, "01200005005A24000");
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("has no response decoder"), std::string::npos) << result.err;
    }
}

// A device or an endless pipe on standard input by mistake: decode stops at its limit with a
// usage error instead of taking all the memory there is.
TEST(CliDecode, AFloodOnStandardInputStopsAtTheLimit) {
    // 64 MiB is 67108864 bytes, so this is one byte too many. A pipeline ends with the status of
    // its last command, which is decode and not head.
    const std::string command = "head -c 67108865 /dev/zero | " + std::string(KVLRTR_CLI) +
                                " decode --protocol pesa-4 >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. WEXITSTATUS means something only when
    // the program exited by itself, so a run ended by a signal stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string exactly = "head -c 67108864 /dev/zero | " + std::string(KVLRTR_CLI) +
                                " decode --protocol pesa-4 >/dev/null 2>&1";
    const int atLimit = std::system(exactly.c_str());
    ASSERT_TRUE(WIFEXITED(atLimit));
    // An answer of zero bytes is no Pesa answer, but it is longer than the 17 characters needed,
    // and exit 3 is about length.
    EXPECT_EQ(WEXITSTATUS(atLimit), 0) << "64 MiB is still read as an answer";
}

// Hex text on standard input is read a piece at a time, not held whole: a byte split between
// two reads is still one byte, and read and decode make of the text what they make of its
// bytes given raw.
TEST(CliHexInput, HexTextReadsAsItsBytesAcrossReads) {
    std::string raw;
    // 20000 answers of 17 characters, 340000 bytes, which come to about 1.19 million characters as
    // hex text.
    for (int i = 0; i < 20000; ++i) raw += "01200005005A24000";
    // The characters before are 30 to 41 in hex and take two digits in either format. The 0D added
    // here is byte 340002, a multiple of 3, so it is written with one digit, "D".
    raw += std::string("\x10\x02\x0D", 3);
    std::string hex;
    const char* blanks[] = {" ", "\t", "\r\n", "  "};
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Two digits and the closing zero fit. The cast below keeps a char from being widened with
        // its sign, which would print more digits.
        char byte[4];
        // One digit where one will do ("D"), two otherwise, and blanks of every kind.
        std::snprintf(byte, sizeof byte, i % 3 ? "%02X" : "%X", static_cast<unsigned char>(raw[i]));
        // The blank behind each byte is what ends it, so that a single digit does not run into the
        // next one.
        hex += std::string(byte) + blanks[i % 4];
    }
    // Four bytes with their blanks take 14 characters, and 65536 is 2 more than a multiple of 14.
    // With reads of 65536 characters the second one would thus end at offset 4 of such a group,
    // between the two digits of its second byte.
    ASSERT_GT(hex.size(), 4u * 65536) << "many reads";
    for (const Args& command : {Args{"read", "--protocol", "pesa-4"},
                                Args{"read", "--protocol", "pesa-4", "--format", "json"},
                                Args{"decode", "--protocol", "pesa-4", "--format", "record"}}) {
        SCOPED_TRACE(command[0]);
        // The "-" after --hex takes the text from standard input, so both runs are fed the same
        // way and differ in the form of the bytes alone.
        const CliResult fromHex = RunCliOnFile(With(command, {"--hex", "-"}), hex);
        const CliResult fromRaw = RunCliOnFile(command, raw);
        // The runs are compared with each other and not with fixed values: what counts is that the
        // form of the input makes no difference.
        EXPECT_EQ(fromHex.exitCode, fromRaw.exitCode) << fromHex.err;
        // Two runs that printed nothing would agree as well; this rules that out.
        EXPECT_FALSE(fromHex.out.empty());
        // EXPECT_TRUE and not EXPECT_EQ, which would print both outputs in full on a mismatch, and
        // they can be very long.
        EXPECT_TRUE(fromHex.out == fromRaw.out) << "the same as the raw bytes";
        EXPECT_EQ(fromHex.err, fromRaw.err);
    }
}

// A bad byte is quoted by its start, however long it runs, not echoed whole.
TEST(CliHexInput, ABadByteIsQuotedByItsStart) {
    // One mebibyte without a blank, a single bad byte far longer than a read is likely to take.
    const std::string flood(1 << 20, 'G');
    // The start of the bad byte and an ellipsis, the same whether 200 or a million characters
    // follow.
    const std::string quoted = "\"GGGGGGGGGGGGGGGG\u2026\" is not a byte";
    for (const Args& command : {Args{"read", "--protocol", "pesa-4", "--hex", "-"},
                                Args{"decode", "--protocol", "pesa-4", "--hex", "-"}}) {
        SCOPED_TRACE(command[0]);
        // Good bytes stand on both sides of the bad one. Nothing may be printed for those in front
        // of it, as the empty output below checks.
        const CliResult result = RunCliOnFile(command, "30 31 " + flood + " 32\n");
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        // An assertion, so that a message echoing the flood stops here and is not printed in full
        // by the next check.
        ASSERT_LT(result.err.size(), 1000u);
        EXPECT_NE(result.err.find(quoted), std::string::npos) << result.err;
    }
    // The same rule for hex given as an argument. 200 characters are enough to be cut, and Linux
    // takes no single argument above 128 KiB, so the flood itself could not be passed this way.
    const CliResult onTheLine =
        RunCli({"decode", "--protocol", "pesa-4", "--hex", "30 " + std::string(200, 'G')});
    EXPECT_EQ(onTheLine.exitCode, 2);
    EXPECT_NE(onTheLine.err.find(quoted), std::string::npos) << onTheLine.err;
}

}  // namespace
}  // namespace kvl::test

namespace kvl::test {
namespace {

// A frame that never reached standard output is not reported as done.
TEST(CliOutput, AFullOutputIsAnError) {
    // Each write to /dev/full fails with ENOSPC. Twelve bytes fit into an ordinary output buffer,
    // so such a failure may not show until the buffer is flushed; the exit code has to wait for
    // that.
    const std::string command =
        std::string(KVLRTR_CLI) + " frame --format raw > /dev/full 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // 1 is kept apart from 2 for usage, 3 for no frame and 4 for a port or capture that cannot be
    // opened, so a script can tell that the frame was made but not delivered.
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace kvl::test
