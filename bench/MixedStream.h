#pragma once

#include <random>
#include <string>
#include <vector>

#include "Dispatch.h"

namespace kvl {

// Takes and queries of varied numbers, levels and labels, with a run of junk after every
// fourth frame, until the stream holds `size` bytes: what a busy line of one protocol carries.
// With ProtocolId::None: every protocol's frames in turn, as identify reads them.
inline ByteString MixedStream(ProtocolId protocolId, std::size_t size = 1 << 20) {
    std::vector<ProtocolId> protocols;
    for (const ProtocolInfo& protocol : Protocols()) {
        if ((protocolId == ProtocolId::None || protocol.id == protocolId) && FramesOf(protocol.id))
            protocols.push_back(protocol.id);
    }
    std::mt19937 random(static_cast<unsigned>(BoxNumber(protocolId)));
    ByteString stream;
    stream.reserve(size + 64);
    for (int n = 0; stream.size() < size; ++n) {
        const int source = 1 + static_cast<int>(random() % 10);
        const int destination = 1 + static_cast<int>(random() % 16);
        std::array<bool, CommandRecord::kLevelCount> levels{};
        levels[random() % 8] = true;
        levels[random() % 8] = true;
        const Operation op = n % 3 == 2 ? Operation::Query : Operation::Take;
        const auto record =
            CommandRecord::Build(op, levels, std::to_string(source), std::to_string(destination),
                                 "CAM" + std::to_string(source), "MON2");
        stream += BuildFrame(protocols[static_cast<std::size_t>(n) % protocols.size()], op, record,
                             {1})
                      .frame;
        if (n % 4 == 3) {
            for (int j = 0; j < 8; ++j) stream += static_cast<char>(random() & 0xFF);
        }
    }
    stream.resize(size);
    return stream;
}

}  // namespace kvl
