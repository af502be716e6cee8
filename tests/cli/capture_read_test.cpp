// kvlrtr-cli read and identify with --capture as a user runs them: this program's own captures
// of a serial line read back as the log showed them, a capture of router control over TCP read
// in sequence order with each byte once, and files that are not captures or are cut short.
#include <gtest/gtest.h>

#include <pcap/pcap.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "CliProcess.h"
#include "LineCapture.h"
#include "Pty.h"

namespace kvl::test {
namespace {

using Args = std::vector<std::string>;

const std::string kQuery = "Y012><\r\n";              // Pesa query, destination 12
const std::string kAnswer = "01200000000000000\r\n";  // its status answer
const std::string kTake = "H0120050050050002:\r\n";   // Pesa take, source 5

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Tshark(const std::string& arguments) {
    std::string out;
    FILE* pipe = ::popen(("tshark " + arguments + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// "2026-12-25T15:54:05.605456Z" for a time in microseconds, as the rows give it.
std::string UtcMicro(std::int64_t us) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "%03dZ", static_cast<int>(us % 1000));
    return QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
               .toStdString() +
           tail;
}

TEST(CliCaptureRead, OwnCaptureReadsAsTheLogShowedIt) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("line.pcapng")).toStdString();
    PtyPair router;
    CliProcess send({"send", "--device", router.devicePath(), "--protocol", "pesa-4", "--op",
                     "query", "--destination", "12", "--read-ms", "1500", "--capture", path});
    ASSERT_EQ(router.read(kQuery.size()), kQuery);
    // The answer in two pieces far enough apart to be two packets: one frame across both.
    router.write(kAnswer.substr(0, 7));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    router.write(kAnswer.substr(7));
    const CliResult sent = send.finish();
    ASSERT_EQ(sent.exitCode, 0) << sent.err;

    const CliResult read =
        RunCli({"read", "--capture", path, "--protocol", "pesa-4", "--format", "json"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    const std::vector<std::string> rows = Lines(read.out);
    ASSERT_EQ(rows.size(), 2u) << read.out;
    EXPECT_NE(rows[0].find("\"op\":\"query\",\"destination\":12"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("\"direction\":\"sent\""), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("\"op\":\"status\",\"destination\":12"), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find("\"direction\":\"received\""), std::string::npos) << rows[1];

    // tshark reads the same packets: the times of the query and of the answer's first piece,
    // and the direction flags (0 sent, 1 received).
    const std::vector<std::string> packets = Lines(
        Tshark("-r " + path + " -T fields -E separator=, -e frame.time_epoch -e frame.p2p_dir"));
    ASSERT_EQ(packets.size(), 3u);
    auto micros = [](const std::string& packet) {
        const std::string epoch = packet.substr(0, packet.find(','));
        const auto dot = epoch.find('.');
        return std::stoll(epoch.substr(0, dot)) * 1000000 + std::stoll(epoch.substr(dot + 1, 6));
    };
    EXPECT_EQ(packets[0].substr(packets[0].find(',')), ",0");
    EXPECT_EQ(packets[1].substr(packets[1].find(',')), ",1");
    EXPECT_NE(rows[0].find("\"time\":\"" + UtcMicro(micros(packets[0])) + "\""), std::string::npos)
        << rows[0] << " " << packets[0];
    EXPECT_NE(rows[1].find("\"time\":\"" + UtcMicro(micros(packets[1])) + "\""), std::string::npos)
        << rows[1] << " " << packets[1];

    const CliResult text = RunCli({"read", "--capture", path, "--protocol", "auto"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("  sent      query destination 12  [59 30 31 32 3E 3C 0D 0A]"),
              std::string::npos)
        << text.out;
    const CliResult identify = RunCli({"identify", "--capture", path});
    EXPECT_EQ(identify.exitCode, 0) << identify.err;
    EXPECT_EQ(identify.out.rfind("pesa-4 ", 0), 0u) << identify.out;
}

TEST(CliCaptureRead, EachDeviceAndDirectionIsItsOwnStream) {
    // Two devices in one log, as the window records them: a take to one router goes out in
    // two pieces with the other router's answer between them.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two.pcapng"));
    {
        CaptureFile file(path);
        ASSERT_TRUE(file.open());
        const std::vector<LineDevice> devices = {
            {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("9600,N,8,1")},
            {QStringLiteral("/dev/ttyUSB1"), QStringLiteral("38400,N,8,1")}};
        const std::int64_t t = 1'800'000'000'000'000;
        auto entry = [](std::int64_t time, LineDirection direction, int device,
                        const std::string& bytes) {
            LineEntry e;
            e.timeUs = time;
            e.direction = direction;
            e.device = device;
            e.bytes = bytes;
            return e;
        };
        ASSERT_TRUE(file.write(entry(t, LineDirection::Sent, 0, kTake.substr(0, 9)), devices));
        ASSERT_TRUE(file.write(entry(t + 1000, LineDirection::Sent, 1, kQuery), devices));
        ASSERT_TRUE(file.write(entry(t + 2000, LineDirection::Received, 1, kAnswer), devices));
        ASSERT_TRUE(file.write(entry(t + 3000, LineDirection::Sent, 0, kTake.substr(9)), devices));
    }
    const CliResult read = RunCli(
        {"read", "--capture", path.toStdString(), "--protocol", "pesa-4", "--format", "json"});
    EXPECT_EQ(read.exitCode, 0) << read.err << read.out;
    const std::vector<std::string> rows = Lines(read.out);
    ASSERT_EQ(rows.size(), 3u) << read.out;
    EXPECT_NE(rows[0].find("\"op\":\"query\""), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("\"op\":\"status\""), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find("\"op\":\"take\",\"source\":5"), std::string::npos) << rows[2];
    // The take is stamped with its first piece's time.
    EXPECT_NE(rows[2].find(UtcMicro(1'800'000'000'000'000)), std::string::npos) << rows[2];
}

// A capture of a control system talking to a device server over TCP, written with libpcap as
// a network capture would be: Ethernet, IPv4 and TCP headers before each payload.
class TcpCapture {
  public:
    explicit TcpCapture(const std::string& path)
        : dead_(pcap_open_dead(DLT_EN10MB, 65535)), dump_(pcap_dump_open(dead_, path.c_str())) {}
    ~TcpCapture() {
        if (dump_) pcap_dump_close(dump_);
        pcap_close(dead_);
    }
    bool ok() const { return dump_ != nullptr; }

    // A segment from port `from` to port `to` (both on 192.0.2.x, the client .1, the server .2).
    void segment(std::int64_t timeUs, int from, int to, std::uint32_t seq, std::uint8_t flags,
                 const std::string& payload) {
        std::string packet(12, '\0');
        packet[0] = packet[6] = 0x02;
        packet += std::string("\x08\x00", 2);  // IPv4
        std::string ip(20, '\0');
        ip[0] = 0x45;
        const std::size_t total = 20 + 20 + payload.size();
        ip[2] = static_cast<char>(total >> 8);
        ip[3] = static_cast<char>(total & 0xFF);
        ip[8] = 64;
        ip[9] = 6;
        const bool fromClient = from != 2001 && from != 5000;
        ip[12] = static_cast<char>(192), ip[13] = 0, ip[14] = 2, ip[15] = fromClient ? 1 : 2;
        ip[16] = static_cast<char>(192), ip[17] = 0, ip[18] = 2, ip[19] = fromClient ? 2 : 1;
        unsigned sum = 0;
        for (int i = 0; i < 20; i += 2) {
            sum += static_cast<unsigned>(static_cast<unsigned char>(ip[i]) << 8 |
                                         static_cast<unsigned char>(ip[i + 1]));
        }
        while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
        ip[10] = static_cast<char>(~sum >> 8 & 0xFF);
        ip[11] = static_cast<char>(~sum & 0xFF);
        std::string tcp(20, '\0');
        tcp[0] = static_cast<char>(from >> 8), tcp[1] = static_cast<char>(from & 0xFF);
        tcp[2] = static_cast<char>(to >> 8), tcp[3] = static_cast<char>(to & 0xFF);
        for (int i = 0; i < 4; ++i) tcp[4 + i] = static_cast<char>(seq >> (24 - 8 * i) & 0xFF);
        tcp[12] = 0x50;
        tcp[13] = static_cast<char>(flags);
        tcp[14] = static_cast<char>(0xFF);
        packet += ip + tcp + payload;
        pcap_pkthdr header{};
        header.ts.tv_sec = timeUs / 1000000;
        header.ts.tv_usec = timeUs % 1000000;
        header.caplen = header.len = static_cast<bpf_u_int32>(packet.size());
        pcap_dump(reinterpret_cast<u_char*>(dump_), &header,
                  reinterpret_cast<const u_char*>(packet.data()));
    }

  private:
    pcap_t* dead_;
    pcap_dumper_t* dump_;
};

constexpr std::uint8_t kSyn = 0x02, kAck = 0x10, kPsh = 0x08;

TEST(CliCaptureRead, TcpStreamInSequenceOrderEachByteOnce) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("net.pcap")).toStdString();
    const std::int64_t t = 1'800'000'000'000'000;
    {
        TcpCapture capture(path);
        ASSERT_TRUE(capture.ok());
        const std::uint32_t client = 1000, server = 90000;
        capture.segment(t, 40000, 2001, client, kSyn, "");
        capture.segment(t + 10, 2001, 40000, server, kSyn | kAck, "");
        // Another connection, to another port, that --tcp-port 2001 leaves out.
        capture.segment(t + 15, 40001, 5000, 7, kSyn, "");
        capture.segment(t + 16, 40001, 5000, 8, kAck | kPsh, "\x10\x06");
        // The take's second half arrives first; then its first half; then the first half again
        // (a retransmission); then a retransmission that overlaps both halves.
        capture.segment(t + 30, 40000, 2001, client + 1 + 10, kAck | kPsh, kTake.substr(10));
        capture.segment(t + 20, 40000, 2001, client + 1, kAck | kPsh, kTake.substr(0, 10));
        capture.segment(t + 40, 40000, 2001, client + 1, kAck | kPsh, kTake.substr(0, 10));
        capture.segment(t + 45, 40000, 2001, client + 1 + 5, kAck | kPsh, kTake.substr(5, 10));
        capture.segment(t + 50, 40000, 2001, client + 1 + 20, kAck | kPsh, kQuery);
        capture.segment(t + 60, 2001, 40000, server + 1, kAck | kPsh, kAnswer);
    }
    const CliResult read = RunCli({"read", "--capture", path, "--tcp-port", "2001", "--protocol",
                                   "pesa-4", "--format", "json"});
    EXPECT_EQ(read.exitCode, 0) << read.err << read.out;
    const std::vector<std::string> rows = Lines(read.out);
    ASSERT_EQ(rows.size(), 3u) << read.out;
    EXPECT_NE(rows[0].find("\"op\":\"take\",\"source\":5,\"destination\":12"), std::string::npos)
        << rows[0];
    EXPECT_NE(rows[0].find("\"direction\":\"sent\""), std::string::npos);
    EXPECT_NE(rows[1].find("\"op\":\"query\""), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find("\"op\":\"status\""), std::string::npos) << rows[2];
    EXPECT_NE(rows[2].find("\"direction\":\"received\""), std::string::npos);
    EXPECT_NE(rows[2].find(UtcMicro(t + 60)), std::string::npos) << rows[2];

    // tshark puts the client's bytes together the same way.
    const std::string follow = Tshark("-r " + path + " -q -z follow,tcp,raw,0");
    std::string hex;
    for (char c : kTake + kQuery) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        hex += two;
    }
    std::string clientBytes;  // tshark's lines for the client's side are not indented
    bool inStream = false;
    for (const std::string& line : Lines(follow)) {
        if (line.rfind("Node 1:", 0) == 0)
            inStream = true;
        else if (inStream && !line.empty() && line[0] != '\t' && line[0] != '=')
            clientBytes += line;
    }
    EXPECT_EQ(clientBytes, hex) << follow;

    // Without --tcp-port the first connection's port is the router's.
    const CliResult identify = RunCli({"identify", "--capture", path});
    EXPECT_EQ(identify.exitCode, 0) << identify.err;
    EXPECT_EQ(identify.out.rfind("pesa-4 ", 0), 0u) << identify.out;
}

// A damaged capture can stamp a packet with any time, far past any calendar: its row shows the
// last time ISO 8601's four-digit years hold, never one that wrapped around.
TEST(CliCaptureRead, ATimePastAnyCalendarIsHeldAtTheLastOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("far.pcapng"));
    {
        CaptureFile file(path);
        ASSERT_TRUE(file.open());
        LineEntry e;
        e.timeUs = -1;  // written as the 64-bit stamp 0xFFFFFFFFFFFFFFFF
        e.direction = LineDirection::Sent;
        e.bytes = kQuery;
        ASSERT_TRUE(file.write(e, {{QStringLiteral("/dev/ttyS0"), {}}}));
    }
    const CliResult read = RunCli(
        {"read", "--capture", path.toStdString(), "--protocol", "pesa-4", "--format", "json"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_NE(read.out.find("\"time\":\"9999-12-31T23:59:59.999999Z\""), std::string::npos)
        << read.out;
}

TEST(CliCaptureRead, NotACaptureOrCutShort) {
    QTemporaryDir dir;
    const std::string text = dir.filePath(QStringLiteral("notes.txt")).toStdString();
    WriteFileBytes(text, "not a capture at all, just some words\n");
    CliResult result = RunCli({"read", "--capture", text, "--protocol", "pesa-4"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("cannot be read as a pcap or pcapng capture"), std::string::npos)
        << result.err;
    EXPECT_EQ(RunCli({"identify", "--capture", text}).exitCode, 2);
    EXPECT_EQ(
        RunCli({"read", "--capture", text, "--hex", "10 06", "--protocol", "pesa-4"}).exitCode, 2);

    // A capture cut in its last packet: the rows before the cut are printed, then the error.
    const std::string whole = dir.filePath(QStringLiteral("whole.pcap")).toStdString();
    {
        TcpCapture capture(whole);
        capture.segment(1'800'000'000'000'000, 40000, 2001, 1, kSyn, "");
        capture.segment(1'800'000'000'000'100, 40000, 2001, 2, kAck | kPsh, kTake);
        capture.segment(1'800'000'000'000'200, 40000, 2001, 2 + 20, kAck | kPsh, kQuery);
    }
    const std::string bytes = FileBytes(whole);
    for (const char* name : {"cut.pcap", "cut.pcapng"}) {
        SCOPED_TRACE(name);
        const std::string cut = dir.filePath(QString::fromLatin1(name)).toStdString();
        if (std::string(name) == "cut.pcap") {
            WriteFileBytes(cut, bytes.substr(0, bytes.size() - 4));
        } else {
            // The same line as this program's own pcapng, cut inside its second packet.
            const QString own = dir.filePath(QStringLiteral("own.pcapng"));
            {
                CaptureFile file(own);
                ASSERT_TRUE(file.open());
                const std::vector<LineDevice> devices = {{QStringLiteral("/dev/ttyS0"), {}}};
                LineEntry e;
                e.timeUs = 1'800'000'000'000'000;
                e.direction = LineDirection::Sent;
                e.bytes = kTake;
                ASSERT_TRUE(file.write(e, devices));
                e.bytes = kQuery;
                ASSERT_TRUE(file.write(e, devices));
            }
            const std::string ownBytes = FileBytes(own.toStdString());
            WriteFileBytes(cut, ownBytes.substr(0, ownBytes.size() - 10));
        }
        result = RunCli({"read", "--capture", cut, "--protocol", "pesa-4"});
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_NE(result.out.find("take source 5 destination 12"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("query"), std::string::npos) << result.out;
        EXPECT_NE(result.err.find("is cut short"), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace kvl::test
