/*
 * Walks a capture packet by packet through libpcap and hands its bytes to the caller's function,
 * by one of two paths picked from the link type. Serial packets go straight out: a second handle
 * on the file reads each packet's own block again for its interface and direction, and each such
 * pair is a stream. Other link types are taken apart down to the TCP payload, filed by their two
 * endpoints and passed through a reassembler that holds early segments and drops repeated bytes.
 * What is still held after the last packet must be flushed, or bytes behind a gap would be lost.
 */
#include "CaptureInput.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Cli.h"
#include "TextBytes.h"  // Quoted

namespace kvl::cli {

namespace {

constexpr int kLinkUser0 = 147;
constexpr std::uint32_t kEnhancedPacket = 6;
constexpr std::uint16_t kEpbFlags = 2;
// Reads the same in either byte order, so the block can be recognised before the file's order is
// known.
constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
// Segments that came early wait for the ones before them, up to this many bytes; past it the
// missing bytes are taken as lost and the stream goes on after them.
constexpr std::size_t kHeldSegmentsLimit = std::size_t{4} << 20;

// Network byte order, put together a byte at a time, so `p` needs no alignment; the caller has
// checked that the bytes are there.
std::uint16_t Big16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
std::uint32_t Big32(const unsigned char* p) {
    // Each byte is widened before the shift: as a plain int, a first byte of 0x80 or more shifted
    // by 24 would not fit.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// libpcap gives a pcapng packet's bytes and time but neither its interface nor its flags; the
// packet's own block, which libpcap has just read through the file's stream, carries both.
class PacketBlocks {
  public:
    explicit PacketBlocks(const QString& path)
        : file_(std::fopen(path.toLocal8Bit().constData(), "rb")) {
        // A pcapng file opens with block type, block length and byte-order magic, four bytes each.
        // A file that is too short or starts otherwise leaves pcapng_ false, and describe() then
        // reports only its defaults.
        unsigned char head[12];
        if (!file_ || std::fread(head, 1, sizeof head, file_.get()) != sizeof head) return;
        if (Little32(head) != kSectionHeader) return;
        pcapng_ = true;
        // The magic is read as little-endian, so any other value marks the file's numbers as
        // big-endian.
        swapped_ = Little32(head + 8) != kByteOrderMagic;
    }

    bool pcapng() const { return pcapng_; }

    // The interface and direction of the packet whose block ends at `end` in the file.
    void describe(long end, int& interface, CaptureDirection& direction) {
        // Set first, so that every early return below leaves interface 0 and an unknown direction;
        // a plain pcap file always ends up that way.
        interface = 0;
        direction = CaptureDirection::Unknown;
        unsigned char word[4];
        // A pcapng block repeats its total length in its last four bytes, which lets it be found
        // from its end. 32 bytes is the least an enhanced packet block takes: 28 before the packet
        // data and 4 for the closing length.
        if (!pcapng_ || end < 32 || std::fseek(file_.get(), end - 4, SEEK_SET) != 0 ||
            std::fread(word, 1, 4, file_.get()) != 4) {
            return;
        }
        const std::uint32_t length = Word(word);
        // The length comes from the file, so it is bounded before it sizes the buffer: no longer
        // than what precedes `end`, and at most 64 MiB.
        if (length < 32 || length > static_cast<std::uint32_t>(end) || length > (1u << 26)) return;
        block_.resize(length);
        if (std::fseek(file_.get(), end - static_cast<long>(length), SEEK_SET) != 0 ||
            std::fread(block_.data(), 1, length, file_.get()) != length) {
            return;
        }
        const unsigned char* b = block_.data();
        if (Word(b) != kEnhancedPacket) return;
        interface = static_cast<int>(Word(b + 8));
        const std::uint32_t captured = Word(b + 20);
        // Options follow the packet data, which is padded to a multiple of four: 5 captured bytes
        // take 8, so the options start at 28 + 8 = 36.
        std::size_t at = 28 + (static_cast<std::size_t>(captured) + 3) / 4 * 4;
        // The closing length is not an option, hence length - 4; length is at least 32 here, so
        // the subtraction cannot wrap.
        while (at + 4 <= length - 4) {
            const std::uint16_t code = Half(b + at);
            const std::uint16_t size = Half(b + at + 2);
            // Code 0 ends the options. One whose value would run into the closing length ends them
            // too, which keeps the reads inside the block.
            if (code == 0 || at + 4 + size > length - 4) break;
            if (code == kEpbFlags && size == 4) {
                // The two lowest bits of the flags hold the direction: 1 inbound, 2 outbound.
                switch (Word(b + at + 4) & 3) {
                    case 1:
                        direction = CaptureDirection::Received;
                        break;
                    case 2:
                        direction = CaptureDirection::Sent;
                        break;
                    default:
                        break;
                }
            }
            // An option's size leaves out its padding: a value of 5 bytes moves on by 4 + 8 = 12.
            at += 4 + (static_cast<std::size_t>(size) + 3) / 4 * 4;
        }
    }

  private:
    static std::uint32_t Little32(const unsigned char* p) {
        return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 |
               p[0];
    }
    std::uint32_t Word(const unsigned char* p) const { return swapped_ ? Big32(p) : Little32(p); }
    std::uint16_t Half(const unsigned char* p) const {
        return swapped_ ? Big16(p) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
    }

    // unique_ptr calls this only for a file that did open, so fclose never gets null.
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    bool pcapng_ = false;
    bool swapped_ = false;
    std::vector<unsigned char> block_;
};

// One TCP segment's place in its connection.
struct Segment {
    std::string endpointFrom;  // address and port, as bytes
    std::string endpointTo;
    int fromPort = 0;
    int toPort = 0;
    std::uint32_t seq = 0;
    bool syn = false;
    bool ack = false;
    // Points into the packet handed to ParseSegment and is not owned: it lasts only until libpcap
    // reads the next packet.
    const unsigned char* payload = nullptr;
    std::size_t length = 0;
};

// The TCP segment in a packet of the link type, or false for anything else (another protocol,
// an IP fragment, a header cut short).
bool ParseSegment(int linkType, const unsigned char* data, std::size_t size, Segment& segment) {
    // Where the IP header starts, once the link header is passed.
    std::size_t at = 0;
    int family = 0;  // 4 or 6
    switch (linkType) {
        case DLT_EN10MB: {
            if (size < 14) return false;
            std::uint16_t type = Big16(data + 12);
            at = 14;
            // Each VLAN tag puts four bytes before the real type. With one tag the type is read at
            // 16 and the IP header starts at 18.
            while ((type == 0x8100 || type == 0x88A8) && size >= at + 4) {
                type = Big16(data + at + 2);
                at += 4;
            }
            family = type == 0x0800 ? 4 : type == 0x86DD ? 6 : 0;
            break;
        }
        case DLT_LINUX_SLL: {
            if (size < 16) return false;
            const std::uint16_t type = Big16(data + 14);
            at = 16;
            family = type == 0x0800 ? 4 : type == 0x86DD ? 6 : 0;
            break;
        }
        case DLT_NULL:
        case DLT_LOOP: {
            if (size < 4) return false;
            // The four bytes in front name the address family with numbers that differ between
            // systems, so they are skipped and the IP version decides below.
            at = 4;
            family = 0;
            break;
        }
        case DLT_RAW:
        case DLT_IPV4:
        case DLT_IPV6:
        default:
            at = 0;
            break;
    }
    if (size <= at) return false;
    // With no family from the link header, the version in the top four bits of the first IP byte
    // stands in.
    if (family == 0) family = data[at] >> 4;
    std::size_t end = size;
    std::size_t tcp = 0;
    if (family == 4) {
        if (size < at + 20 || data[at] >> 4 != 4) return false;
        const std::size_t header = std::size_t{data[at] & 0x0Fu} * 4;
        const std::size_t total = Big16(data + at + 2);
        if (header < 20 || data[at + 9] != 6) return false;
        // The mask covers the more-fragments bit and the fragment offset, but not don't-fragment,
        // which ordinary TCP packets often carry.
        if ((Big16(data + at + 6) & 0x3FFF) != 0) return false;  // a fragment
        // The IP length, not the captured size, ends the payload, since short Ethernet frames are
        // padded. In a 60-byte frame with an IP length of 40, the end is 14 + 40 = 54, and the 6
        // bytes of padding are not taken for data.
        end = std::min(size, at + total);
        segment.endpointFrom.assign(reinterpret_cast<const char*>(data + at + 12), 4);
        segment.endpointTo.assign(reinterpret_cast<const char*>(data + at + 16), 4);
        tcp = at + header;
    } else if (family == 6) {
        if (size < at + 40 || data[at + 6] != 6) return false;  // TCP right after the header
        end = std::min(size, at + 40 + Big16(data + at + 4));
        segment.endpointFrom.assign(reinterpret_cast<const char*>(data + at + 8), 16);
        segment.endpointTo.assign(reinterpret_cast<const char*>(data + at + 24), 16);
        tcp = at + 40;
    } else {
        return false;
    }
    if (end < tcp + 20) return false;
    // The header length is counted in 32-bit words, so 5 means 20 bytes and a larger value means
    // TCP options, which are skipped.
    const std::size_t header = static_cast<std::size_t>(data[tcp + 12] >> 4) * 4;
    if (header < 20 || end < tcp + header) return false;
    segment.fromPort = Big16(data + tcp);
    segment.toPort = Big16(data + tcp + 2);
    segment.seq = Big32(data + tcp + 4);
    segment.syn = (data[tcp + 13] & 0x02) != 0;
    segment.ack = (data[tcp + 13] & 0x10) != 0;
    // The port joins the address bytes, so several connections between the same two hosts stay
    // separate flows.
    segment.endpointFrom += std::to_string(segment.fromPort);
    segment.endpointTo += std::to_string(segment.toPort);
    segment.payload = data + tcp + header;
    segment.length = end - tcp - header;
    return true;
}

// One direction of a TCP connection, put back in sequence order.
struct Flow {
    int stream = 0;
    CaptureDirection direction = CaptureDirection::Unknown;
    bool started = false;
    std::uint32_t next = 0;  // the sequence number of the next byte owed
    struct Held {
        std::int64_t timeUs;
        std::string bytes;
    };
    std::map<std::uint32_t, Held> held;  // by offset from `next` at the time it was held
    // The sum of the sizes in `held`; each insertion, replacement and removal has to keep it in
    // step, as the limit is checked against it.
    std::size_t heldBytes = 0;
};

// Gives the bytes of a segment that starts at `seq` beyond what was already given (a
// retransmission is given once), then whatever held segments now follow on.
class Reassembly {
  public:
    // Keeps a reference, not a copy: the function passed in must outlive this object.
    explicit Reassembly(const std::function<void(const CaptureChunk&)>& chunk) : chunk_(chunk) {}

    void segment(Flow& flow, std::int64_t timeUs, std::uint32_t seq, std::string_view bytes) {
        // With no SYN seen, as when the capture began in mid-connection, the first data segment
        // sets where the stream starts.
        if (!flow.started) {
            flow.started = true;
            flow.next = seq;
        }
        // The signed difference keeps the order right when sequence numbers wrap past 2^32. With
        // next at 1000, a 30-byte segment at 990 is -10 ahead: its first 10 bytes are skipped, 20
        // are given and next becomes 1020.
        const auto ahead = static_cast<std::int32_t>(seq - flow.next);
        if (ahead > 0) {
            hold(flow, timeUs, seq, bytes);
            return;
        }
        // Widened before it is negated, because the lowest 32-bit value has no positive
        // counterpart.
        give(flow, timeUs, bytes, static_cast<std::size_t>(-static_cast<std::int64_t>(ahead)));
        drain(flow);
    }

    // The end of the capture: what still waits is given in order, over its gaps.
    void finish(Flow& flow) {
        while (!flow.held.empty()) {
            auto first = Earliest(flow);
            // Moving `next` onto the earliest held segment declares the gap lost. drain() then
            // takes out at least that segment, so the loop ends.
            flow.next = first->first;
            drain(flow);
        }
    }

  private:
    // The map sorts by plain number, which is wrong across a wrap: 0xFFFFFFF0 comes before 0x10 in
    // the stream but after it in the map. The signed difference finds the true first.
    static std::map<std::uint32_t, Flow::Held>::iterator Earliest(Flow& flow) {
        auto best = flow.held.begin();
        for (auto it = flow.held.begin(); it != flow.held.end(); ++it) {
            if (static_cast<std::int32_t>(it->first - best->first) < 0) best = it;
        }
        return best;
    }

    void hold(Flow& flow, std::int64_t timeUs, std::uint32_t seq, std::string_view bytes) {
        auto [it, added] = flow.held.try_emplace(seq, Flow::Held{timeUs, std::string(bytes)});
        if (!added) {
            // Of two held segments with the same start, the longer one is kept, as it covers the
            // other.
            if (bytes.size() <= it->second.bytes.size()) return;
            flow.heldBytes -= it->second.bytes.size();
            it->second = Flow::Held{timeUs, std::string(bytes)};
        }
        flow.heldBytes += bytes.size();
        // Empties the whole flow over its gaps. Missing bytes that turn up later lie before `next`
        // and are dropped as already given.
        if (flow.heldBytes > kHeldSegmentsLimit) finish(flow);
    }

    void give(Flow& flow, std::int64_t timeUs, std::string_view bytes, std::size_t skip) {
        // Nothing new in it: a full retransmission gives no chunk and leaves `next` alone.
        if (skip >= bytes.size()) return;
        bytes.remove_prefix(skip);
        flow.next += static_cast<std::uint32_t>(bytes.size());
        chunk_(CaptureChunk{flow.stream, timeUs, flow.direction, bytes});
    }

    void drain(Flow& flow) {
        bool progress = true;
        while (progress && !flow.held.empty()) {
            progress = false;
            for (auto it = flow.held.begin(); it != flow.held.end(); ++it) {
                const auto ahead = static_cast<std::int32_t>(it->first - flow.next);
                if (ahead > 0) continue;
                // Moved out before the erase, since the chunk given below views these bytes. It
                // carries the time of its own packet, which can be earlier than that of the chunk
                // that filled the gap.
                const Flow::Held held = std::move(it->second);
                flow.heldBytes -= held.bytes.size();
                flow.held.erase(it);
                give(flow, held.timeUs, held.bytes,
                     static_cast<std::size_t>(-static_cast<std::int64_t>(ahead)));
                // The erase ended the iterator's life and `next` may have moved, so the search
                // starts again from the beginning.
                progress = true;
                break;
            }
        }
    }

    const std::function<void(const CaptureChunk&)>& chunk_;
};

// The packet's time in microseconds. A damaged capture may stamp any time at all: one past what
// ISO 8601's four-digit years show is held at their first or last microsecond rather than left
// to overflow.
std::int64_t PacketTimeUs(const timeval& stamp) {
    constexpr std::int64_t kFirstSecond = -62'135'596'800;  // 0001-01-01T00:00:00Z
    constexpr std::int64_t kLastSecond = 253'402'300'799;   // 9999-12-31T23:59:59Z
    const std::int64_t seconds = stamp.tv_sec;
    if (seconds < kFirstSecond) return kFirstSecond * 1'000'000;
    if (seconds > kLastSecond) return kLastSecond * 1'000'000 + 999'999;
    // Microseconds outside one second are clamped, not carried over: 5 s and 1,200,000 us become
    // 5,999,999.
    return seconds * 1'000'000 + std::clamp<std::int64_t>(stamp.tv_usec, 0, 999'999);
}

struct PcapCloser {
    void operator()(pcap_t* p) const { pcap_close(p); }
};

}  // namespace

std::string_view DirectionName(CaptureDirection direction) {
    switch (direction) {
        case CaptureDirection::Sent:
            return "sent";
        case CaptureDirection::Received:
            return "received";
        case CaptureDirection::Unknown:
            break;
    }
    return {};
}

QString ReadCapture(const QString& path, const CaptureOptions& options,
                    const std::function<void(const CaptureChunk&)>& chunk) {
    char error[PCAP_ERRBUF_SIZE] = {};
    // Asking for microseconds makes libpcap scale the stamps of nanosecond captures, so tv_usec
    // holds what PacketTimeUs expects.
    std::unique_ptr<pcap_t, PcapCloser> capture(pcap_open_offline_with_tstamp_precision(
        path.toLocal8Bit().constData(), PCAP_TSTAMP_PRECISION_MICRO, error));
    if (!capture) {
        UsageError(QStringLiteral("--capture %1 cannot be read as a pcap or pcapng capture: %2")
                       .arg(Quoted(path), QString::fromLocal8Bit(error)));
    }
    const int linkType = pcap_datalink(capture.get());
    const bool serial = linkType == kLinkUser0;
    PacketBlocks blocks(path);
    std::map<std::pair<int, CaptureDirection>, int> deviceStreams;
    std::map<std::string, Flow> flows;  // by the two endpoints, from then to
    // Unless the options set it, the first TCP segment in the file fixes the port for the whole
    // capture.
    std::optional<int> routerPort = options.tcpPort;
    int streams = 0;
    Reassembly reassembly(chunk);

    pcap_pkthdr* header = nullptr;
    const unsigned char* data = nullptr;
    int status = 0;
    while ((status = pcap_next_ex(capture.get(), &header, &data)) == 1) {
        const std::int64_t timeUs = PacketTimeUs(header->ts);
        if (serial) {
            int interface = 0;
            CaptureDirection direction = CaptureDirection::Unknown;
            // libpcap has just read this packet, so its stream stands at the end of the packet's
            // block; this must come before the next read.
            blocks.describe(std::ftell(pcap_file(capture.get())), interface, direction);
            // The next free number is offered and used up only if the pair is new.
            auto [it, added] = deviceStreams.try_emplace({interface, direction}, streams);
            if (added) ++streams;
            chunk(CaptureChunk{
                it->second, timeUs, direction,
                std::string_view(reinterpret_cast<const char*>(data), header->caplen)});
            continue;
        }
        Segment segment;
        if (!ParseSegment(linkType, data, header->caplen, segment)) continue;
        // An opening SYN goes to the listening port and its SYN-ACK comes from it. In
        // mid-connection the lower port is taken, since clients usually get high ones: between
        // 51000 and 4001 it is 4001.
        if (!routerPort) {
            if (segment.syn && !segment.ack) {
                routerPort = segment.toPort;
            } else if (segment.syn) {
                routerPort = segment.fromPort;
            } else {
                routerPort = std::min(segment.fromPort, segment.toPort);
            }
        }
        if (segment.toPort != *routerPort && segment.fromPort != *routerPort) continue;
        const bool toRouter = segment.toPort == *routerPort;
        const std::string key = segment.endpointFrom + '>' + segment.endpointTo;
        auto [it, added] = flows.try_emplace(key);
        Flow& flow = it->second;
        if (added) {
            // The number is taken at the direction's first segment, even one without data.
            flow.stream = streams++;
            flow.direction = toRouter ? CaptureDirection::Sent : CaptureDirection::Received;
        }
        if (segment.syn) {
            flow.started = true;
            // A SYN uses up one sequence number itself: after a SYN at 1000 the first data byte is
            // 1001, also for data carried in the SYN.
            flow.next = segment.seq + 1;
            if (segment.length == 0) continue;
            reassembly.segment(
                flow, timeUs, segment.seq + 1,
                std::string_view(reinterpret_cast<const char*>(segment.payload), segment.length));
            continue;
        }
        // Bare acknowledgements carry nothing to give and must not set the start of a flow.
        if (segment.length == 0) continue;
        reassembly.segment(
            flow, timeUs, segment.seq,
            std::string_view(reinterpret_cast<const char*>(segment.payload), segment.length));
    }
    // Done before the status is looked at, so a file cut short still gives the segments that were
    // waiting. Flows are flushed in the order of their endpoint keys, not by time.
    for (auto& [key, flow] : flows) reassembly.finish(flow);
    // The normal end of a file has a status of its own and falls through to the empty text. The
    // error text belongs to the open capture, so it is copied here before the capture closes.
    if (status == PCAP_ERROR) {
        return QStringLiteral("--capture %1 is cut short: %2")
            .arg(Quoted(path), QString::fromLocal8Bit(pcap_geterr(capture.get())));
    }
    return {};
}

}  // namespace kvl::cli
