// The floor of read_rate.sh: the companion's frame reader in process, on the same file, in the
// same 4 KiB pieces `kvlrtr-cli read` takes from standard input, keeping nothing.
//   reader_floor write PROTOCOL FILE [MiB]   writes a mixed stream of the protocol's frames
//   reader_floor write-all PROTOCOL FILE [MiB]   the same of every protocol's frames in turn
//   reader_floor read PROTOCOL FILE [RUNS]   prints the best time of the runs in nanoseconds
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "Dispatch.h"
#include "FrameReader.h"
#include "MixedStream.h"

int main(int argc, char** argv) {
    using namespace kvl;
    if (argc < 4) {
        std::cerr << "usage: reader_floor write|read PROTOCOL FILE [MiB|RUNS]\n";
        return 2;
    }
    const std::string mode = argv[1];
    const ProtocolInfo* protocol = FindProtocolByName(argv[2]);
    if (!protocol || !FramesOf(protocol->id)) {
        std::cerr << "reader_floor: no reader for " << argv[2] << "\n";
        return 2;
    }
    const bool write = mode == "write" || mode == "write-all";
    const int count = argc > 4 ? std::stoi(argv[4]) : (write ? 8 : 5);
    if (write) {
        const ByteString stream =
            MixedStream(mode == "write" ? protocol->id : ProtocolId::None,
                        static_cast<std::size_t>(count) << 20);
        std::ofstream(argv[3], std::ios::binary) << stream;
        return 0;
    }
    std::ifstream in(argv[3], std::ios::binary);
    const std::string stream{std::istreambuf_iterator<char>(in), {}};
    long long best = 0;
    std::size_t frames = 0;
    for (int run = 0; run < count; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        FrameReader reader(*FramesOf(protocol->id));
        std::vector<ReadFrame> out;
        frames = 0;
        for (std::size_t at = 0; at < stream.size(); at += 4096) {
            reader.feed(std::string_view(stream).substr(at, 4096), out);
            frames += out.size();
            out.clear();
        }
        reader.finish(out);
        frames += out.size();
        const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - t0)
                                 .count();
        if (best == 0 || ns < best) best = ns;
    }
    std::printf("%lld %zu\n", best, frames);
    return 0;
}
