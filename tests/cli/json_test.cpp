// --format json: every line the companion prints parses back as one JSON object with the
// documented keys.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <string>
#include <vector>

#include "ByteString.h"
#include "CliProcess.h"
#include "HexDump.h"
#include "Json.h"
#include "Pty.h"

namespace kvl::test {
namespace {

// Each line of `text` as a JSON object; a line that is not one fails the test.
std::vector<QJsonObject> JsonLines(const std::string& text) {
    std::vector<QJsonObject> objects;
    std::size_t start = 0;
    // A tail after the last newline is not parsed here. The check after the loop catches it, since
    // `start` then stops short of the end of the text.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const QByteArray line = QByteArray::fromStdString(text.substr(start, end - start));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // These are EXPECTs because gtest's ASSERT macros need a function that returns void. A bad
        // line still pushes an object, an empty one, so the number of objects matches the number
        // of lines.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_TRUE(document.isObject()) << line.toStdString();
        objects.push_back(document.object());
    }
    EXPECT_EQ(start, text.size()) << "the last line ends with a newline";
    return objects;
}

QStringList Keys(const QJsonObject& object) {
    return object.keys();  // sorted
}

// QJsonObject hands its keys out sorted, so the expected lists are sorted too before comparing.
// The tests can then name keys in a readable order, and the order in the printed line is not
// checked.
QStringList Sorted(QStringList keys) {
    keys.sort();
    return keys;
}

QJsonArray Numbers(std::initializer_list<int> values) {
    QJsonArray array;
    for (int value : values) array.append(value);
    return array;
}

// A received time: ISO 8601 in UTC with milliseconds, within a minute of now.
void ExpectRecentTime(const QJsonValue& value) {
    // A missing key or a value that is not a string gives an empty text here, which fails as an
    // invalid time just below.
    const QString text = value.toString();
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // ASSERT leaves only this helper: the calling test carries on with its next check.
    ASSERT_TRUE(time.isValid()) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1Char('Z'))) << text.toStdString();
    EXPECT_LT(qAbs(time.secsTo(QDateTime::currentDateTimeUtc())), 60) << text.toStdString();
}

TEST(CliJson, ProtocolsOneObjectEach) {
    const CliResult result = RunCli({"protocols", "--format", "json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<QJsonObject> protocols = JsonLines(result.out);
    ASSERT_EQ(protocols.size(), 18u);
    int selectable = 0;
    for (std::size_t i = 0; i < protocols.size(); ++i) {
        // Ids run from 1 without gaps in the order printed, so index 6 below is the protocol with
        // id 7.
        EXPECT_EQ(protocols[i]["id"].toInt(), static_cast<int>(i) + 1);
        selectable += protocols[i]["selectable"].toBool() ? 1 : 0;
    }
    EXPECT_EQ(selectable, 16);
    // Comparing the whole object also rejects extra keys: a `tool_tip` on this entry would fail
    // the test.
    EXPECT_EQ(protocols[0], (QJsonObject{{"id", 1},
                                         {"protocol", "leitch"},
                                         {"caption", "Leitch"},
                                         {"selectable", true},
                                         {"ops", QJsonArray{"take"}},
                                         {"decode", false}}));
    // A protocol that cannot be selected is still listed, and its `ops` is an empty array. A
    // missing key would not compare equal to that.
    EXPECT_EQ(protocols[1]["selectable"], false);
    EXPECT_EQ(protocols[1]["ops"], QJsonArray());
    EXPECT_EQ(protocols[6]["tool_tip"], "GVG 7000 by Name");
    EXPECT_EQ(protocols[6]["ops"], (QJsonArray{"take", "lock", "unlock", "query"}));
    EXPECT_EQ(protocols[8]["protocol"], "pesa-4");
    EXPECT_EQ(protocols[8]["caption"], "Pesa (4 Level)");
    EXPECT_EQ(protocols[8]["decode"], true);
}

TEST(CliJson, FrameCarriesTheCommandAndItsBytes) {
    // The same command runs twice, as raw and as JSON, so that the hex in `bytes` can be checked
    // against the real frame. The labels hold a quote, a backslash and a letter outside ASCII, the
    // characters most likely to break a JSON string.
    const std::vector<std::string> command = {"frame",      "--protocol",
                                              "gvg-name",   "--op",
                                              "lock",       "--levels",
                                              "1,3",        "--source",
                                              "5",          "--destination",
                                              "12",         "--source-label",
                                              "CAM \"1\"",  "--destination-label",
                                              "MON\\\u00C9"};
    std::vector<std::string> json = command;
    json.insert(json.end(), {"--format", "json"});
    std::vector<std::string> raw = command;
    raw.insert(raw.end(), {"--format", "raw"});
    const CliResult frame = RunCli(raw);
    ASSERT_EQ(frame.exitCode, 0) << frame.err;
    const CliResult result = RunCli(json);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<QJsonObject> lines = JsonLines(result.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (QJsonObject{{"protocol", "gvg-name"},
                                     {"op", "lock"},
                                     {"source", 5},
                                     {"destination", 12},
                                     {"levels", Numbers({1, 3})},
                                     {"source_label", "CAM \"1\""},
                                     {"destination_label", QString::fromUtf8("MON\\\u00C9")},
                                     {"matrix", 0},
                                     {"bytes", QString::fromStdString(HexBytes(frame.out))}}));
    // Twelve bytes take 24 digits and 11 spaces, hence 35 characters. They are pinned because the
    // comparison with the raw run would miss a mistake common to both. The destination label sits
    // between two tabs (09), and its last letter is the single Latin-1 byte C9, although the
    // argument was given in UTF-8.
    EXPECT_EQ(lines[0]["bytes"].toString().left(35), "01 4E 30 50 52 09 4D 4F 4E 5C C9 09");
    // The parser reads an escaped letter and a plain one alike, so only a search of the printed
    // text can tell them apart.
    EXPECT_EQ(result.out.find("\\u"), std::string::npos) << "Latin-1 goes out as UTF-8";

    // With no levels there is nothing to build a frame for: the status is 3 and standard output
    // stays empty, not an object with empty `bytes`.
    const CliResult none = RunCli(
        {"frame", "--protocol", "pro-bell", "--levels", "", "--matrix", "2", "--format", "json"});
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_EQ(none.out, "") << "no frame, no object";
}

TEST(CliJson, DecodeGivesTheDestinationAndTheSourcePerLevel) {
    struct Case {
        std::string protocol;
        std::string answer;
        QJsonObject expected;
    };
    // Each answer starts with the destination, 012, and ends in three characters per level, four
    // levels for pesa-4 and six for pesa-6. In 005 005 A24 000 the A counts as ten hundreds, so
    // A24 is source 1024.
    const std::vector<Case> cases = {
        {"pesa-4",
         "01200005005A24000",
         {{"protocol", "pesa-4"}, {"destination", 12}, {"sources", Numbers({5, 5, 1024, 0})}}},
        {"pesa-6",
         "012000005006007008A24010",
         {{"protocol", "pesa-6"},
          {"destination", 12},
          {"sources", Numbers({5, 6, 7, 8, 1024, 10})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        const CliResult result =
            RunCli({"decode", "--protocol", c.protocol, "--format", "json"}, c.answer);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::vector<QJsonObject> lines = JsonLines(result.out);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.expected);
    }
}

TEST(CliJson, SendGivesTheFrameThenTheAnswer) {
    PtyPair router;
    // The program runs in the background so that the test can play the router while it waits for
    // an answer.
    CliProcess cli({"send", "--device", router.devicePath(), "--protocol", "pesa-4", "--op",
                    "query", "--destination", "12", "--read-ms", "1500", "--format", "json"});
    const ByteString query = Bytes({0x59, 0x30, 0x31, 0x32, 0x3E, 0x3C, 0x0D, 0x0A});
    EXPECT_EQ(router.read(query.size()), query);
    // The answer is written only once the query has been read, so it falls within the 1500 ms that
    // send listens.
    router.write("012\r\n");
    const CliResult result = cli.finish();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<QJsonObject> lines = JsonLines(result.out);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    EXPECT_EQ(Keys(lines[0]),
              Sorted({"direction", "protocol", "op", "source", "destination", "levels",
                      "source_label", "destination_label", "matrix", "bytes"}));
    EXPECT_EQ(lines[0]["direction"], "sent");
    EXPECT_EQ(lines[0]["op"], "query");
    EXPECT_EQ(lines[0]["destination"], 12);
    // No `--levels` was given, so these are the levels send falls back on.
    EXPECT_EQ(lines[0]["levels"], Numbers({1, 2, 3}));
    EXPECT_EQ(lines[0]["bytes"], "59 30 31 32 3E 3C 0D 0A");
    EXPECT_EQ(Keys(lines[1]), Sorted({"direction", "time", "bytes"}));
    EXPECT_EQ(lines[1]["direction"], "received");
    EXPECT_EQ(lines[1]["bytes"], "30 31 32 0D 0A");
    ExpectRecentTime(lines[1]["time"]);

    // A fresh pty keeps the first exchange out of this one. Its router end stays silent, so the
    // sent line is the only one, and with `--ack` it carries no protocol, source or destination.
    PtyPair ackRouter;
    const CliResult ack =
        RunCli({"send", "--device", ackRouter.devicePath(), "--ack", "--format", "json"});
    ASSERT_EQ(ack.exitCode, 0) << ack.err;
    const std::vector<QJsonObject> ackLines = JsonLines(ack.out);
    ASSERT_EQ(ackLines.size(), 1u);
    EXPECT_EQ(ackLines[0], (QJsonObject{{"direction", "sent"}, {"op", "ack"}, {"bytes", "10 06"}}));
}

TEST(CliJson, MonitorGivesOneObjectPerChunk) {
    PtyPair router;
    CliProcess cli({"monitor", "--device", router.devicePath(), "--format", "json"});
    // Bytes are written only after the banner, when the program has said that it is watching the
    // port.
    ASSERT_TRUE(cli.waitForError("Watching " + router.devicePath()));
    const ByteString sent = Bytes({0x10, 0x02, 0x00, 0xFF, 0x22, 0x5C, 0x10, 0x03});
    router.write(sent);
    const std::string hex = "10 02 00 FF 22 5C 10 03";
    // The eight bytes may be read in several pieces, each printed as its own object. Joining the
    // chunks with spaces gives the same hex however they were split.
    auto received = [](const std::string& out) {
        QStringList chunks;
        for (const QJsonObject& object : JsonLines(out)) chunks << object["bytes"].toString();
        return chunks.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_TRUE(cli.waitForOutput([&](const std::string& out) {
        // The newline test has to come before `received`: JsonLines records a test failure for
        // text that ends in the middle of a line, and output seen while waiting may well do so.
        return !out.empty() && out.back() == '\n' && received(out) == hex;
    }));
    // An interrupt is the normal way to end a watch, so the status is 0.
    cli.sendSignal(SIGINT);
    const CliResult result = cli.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Checked again on the complete output, in case something more was printed after the wait was
    // over.
    EXPECT_EQ(received(result.out), hex);
    for (const QJsonObject& chunk : JsonLines(result.out)) {
        EXPECT_EQ(Keys(chunk), Sorted({"direction", "time", "bytes"}));
        EXPECT_EQ(chunk["direction"], "received");
        ExpectRecentTime(chunk["time"]);
    }
}

// A script writer finds the keys and every exit status in --help.
TEST(CliJson, HelpNamesTheKeysAndEveryExitStatus) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"protocols", {"json", "tool_tip", "selectable", "ops"}},
        {"frame", {"json", "source_label", "destination_label", "matrix", "bytes"}},
        {"decode", {"json", "destination", "sources", "--hex -"}},
        {"send", {"json", "direction", "time", "raw", "exit status 3"}},
        {"monitor", {"json", "direction", "time", "standard error"}},
    };
    // The leading spaces and the number tie each text to its row in the status table, so a stray
    // "done" elsewhere in the help does not count.
    const std::vector<std::string> statuses = {
        "  0  done", "  1  standard output could not be written", "  2  usage error",
        "  3  nothing to show", "  4  the port"};
    for (const auto& [command, words] : commands) {
        SCOPED_TRACE(command);
        const CliResult help = RunCli({command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        for (const std::string& word : words) {
            EXPECT_NE(help.out.find(word), std::string::npos) << word;
        }
        for (const std::string& status : statuses) {
            EXPECT_NE(help.out.find(status), std::string::npos) << status;
        }
    }
    const CliResult top = RunCli({"--help"});
    for (const std::string& status : statuses) {
        EXPECT_NE(top.out.find(status), std::string::npos) << status;
    }
    EXPECT_NE(top.out.find("quietly"), std::string::npos) << "a closed pipe";
}

// Every byte a label or an answer may carry survives the trip through a JSON string.
TEST(CliJson, StringsEscapeEveryControlByte) {
    // All 256 values are appended one by one because the first is NUL, which would cut short a
    // string made from a plain literal.
    ByteString all;
    for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    const std::string line = "{\"label\":" + cli::JsonString(all) + "}";
    // Byte 0A is among the input. Printed as it is, it would split the object over two lines and
    // break the rule of one object per line.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
    // Each byte stands for the Latin-1 character of the same number, so C9 comes back as U+00C9.
    // The size is passed along because of the NUL at the front.
    EXPECT_EQ(document.object()["label"].toString(),
              QString::fromLatin1(all.data(), static_cast<qsizetype>(all.size())));
    EXPECT_EQ(HexBytes(Bytes({0x00, 0x0A, 0xFF})), "00 0A FF");
    EXPECT_EQ(HexBytes(""), "");
}

// A text of any script, a name from the ports file or an error message, comes out as UTF-8
// with the same escapes.
TEST(CliJson, TextsOutsideLatin1StayWholeAndControlsEscaped) {
    QString all;
    for (char16_t code = 0; code < 0x100; ++code) all += QChar(code);
    // Two letters beyond Latin-1, then a character that QString stores as two UTF-16 units, which
    // must come out as one UTF-8 sequence and not as two halves.
    all += QStringLiteral("Studio \u0141 \u010Cau \U0001F3A4");
    const std::string line = "{\"name\":" + cli::JsonString(all) + "}";
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // JSON allows a bare DEL, so the parser would not object to one: it needs a check of its own.
    EXPECT_EQ(line.find('\x7F'), std::string::npos);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
    EXPECT_EQ(document.object()["name"].toString(), all);
    EXPECT_EQ(cli::JsonString(QStringLiteral("\u0141\t\"\u0085")),
              "\"\xC5\x81\\u0009\\\"\\u0085\"");
}

}  // namespace
}  // namespace kvl::test
