#include "Dispatch.h"

#include "Bts.h"
#include "BtsReader.h"
#include "EsBus.h"
#include "EsBusReader.h"
#include "Gvg.h"
#include "GvgReader.h"
#include "HexDump.h"
#include "Leitch.h"
#include "LeitchReader.h"
#include "NVision.h"
#include "NVisionReader.h"
#include "NumberRange.h"
#include "Pesa.h"
#include "PesaReader.h"
#include "ProBelMatrix.h"
#include "ProBelMatrixReader.h"
#include "ProBell.h"
#include "ProBellReader.h"
#include "Quartz.h"
#include "QuartzReader.h"
#include "Ross.h"
#include "RossReader.h"
#include "Sony.h"
#include "SonyReader.h"
#include "Tekron.h"
#include "TekronReader.h"
#include "Utah.h"
#include "UtahReader.h"
#include "VideoQuip.h"
#include "VideoQuipReader.h"

namespace kvl {

namespace {

using Encoder = ByteString (*)(const CommandRecord&, const CommandContext&);

struct Cell {
    CellKind kind = CellKind::None;
    Encoder encode = nullptr;
    NumberRange range{};  // numbers the frame can carry; {} when every list entry fits
};

// The frames of the protocol's codec, read back off the line.
using Frames = const FrameFormat& (*)();

struct Row {
    ProtocolInfo info;
    Cell take, lock, unlock, query;
    Frames frames;  // nullptr for the boxes without a codec
};

constexpr Cell kNone{};
constexpr Cell kEmpty{CellKind::Empty};

template <ByteString (*F)(const CommandRecord&)>
constexpr Cell Enc(NumberRange range = {}) {
    return {CellKind::Encoder, [](const CommandRecord& r, const CommandContext&) { return F(r); },
            range};
}

constexpr Cell Enc(Encoder encode, NumberRange range = {}) {
    return {CellKind::Encoder, encode, range};
}

ByteString ProBellTakeCell(const CommandRecord& r, const CommandContext& c) {
    return ProBellTakeSelectedLevels(r, c.matrixNumber);
}
ByteString GvgTakeByName(const CommandRecord& r, const CommandContext&) {
    return GvgTake(r, false);
}
ByteString GvgTakeByNumber(const CommandRecord& r, const CommandContext&) {
    return GvgTake(r, true);
}
ByteString PesaTake4(const CommandRecord& r, const CommandContext&) {
    return PesaTake(r, 4);
}
ByteString PesaTake6(const CommandRecord& r, const CommandContext&) {
    return PesaTake(r, 6);
}
const FrameFormat& Pesa4Frames() {
    return PesaFrames(4);
}
const FrameFormat& Pesa6Frames() {
    return PesaFrames(6);
}

// clang-format off
const std::array<Row, kProtocolCount> kTable = {{
    //  id  name             caption            tool tip               selectable
    {{ 1, "leitch",        "Leitch",          "",                    true},
     Enc<LeitchTake>(),                  kEmpty,            kEmpty,              kEmpty, LeitchFrames},
    {{ 2, "image",         "Image",           "",                    false},
     kNone,                              kNone,             kNone,               kNone, nullptr},
    {{ 3, "utah",          "Utah",            "",                    true},
     Enc<UtahTake>(kUtahTakeRange),      kNone,             kNone,               Enc<UtahQuery>(kUtahQueryRange), UtahFrames},
    {{ 4, "pro-bell",      "Pro-Bell",        "",                    true},
     Enc(ProBellTakeCell),               kEmpty,            kEmpty,              Enc<ProBellQuery>(), ProBellFrames},
    {{ 5, "sony",          "Sony",            "",                    true},
     Enc<SonyTake>(kSonyTakeRange),      kEmpty,            kEmpty,              kEmpty, SonyFrames},
    {{ 6, "kvl",           "KVL",             "",                    false},
     kNone,                              kNone,             kNone,               kNone, nullptr},
    {{ 7, "gvg-name",      "GVG-7000",        "GVG 7000 by Name",    true},
     Enc(GvgTakeByName),                 Enc<GvgLock>(),    Enc<GvgUnlock>(),    Enc<GvgQuery>(), GvgFrames},
    {{ 8, "bts",           "BTS",             "",                    true},
     Enc<BtsTake>(kBtsTakeRange),        kNone,             kNone,               Enc<BtsQuery>(kBtsQueryRange), BtsFrames},
    {{ 9, "pesa-4",        "Pesa (4 Level)",  "",                    true},
     Enc(PesaTake4),                     kEmpty,            kEmpty,              Enc<PesaQuery>(), Pesa4Frames},
    {{10, "pesa-6",        "Pesa (6 Level)",  "",                    true},
     Enc(PesaTake6),                     kEmpty,            kEmpty,              Enc<PesaQuery>(), Pesa6Frames},
    {{11, "esbus",         "ESBus",           "",                    true},
     Enc<EsBusTake>(kEsBusTakeRange),    kEmpty,            kEmpty,              kEmpty, EsBusFrames},
    {{12, "nvision",       "NVision",         "",                    true},
     Enc<NVisionTake>(),                 kEmpty,            kEmpty,              kEmpty, NVisionFrames},
    {{13, "videoquip",     "VideoQuip",       "",                    true},
     Enc<VideoQuipTake>(kVideoQuipTakeRange), kEmpty,       kEmpty,              Enc<VideoQuipQuery>(), VideoQuipFrames},
    {{14, "quartz",        "Evertz/Quartz",   "",                    true},
     Enc<QuartzTake>(),                  kEmpty,            kEmpty,              Enc<QuartzQuery>(), QuartzFrames},
    {{15, "tekron",        "Tekron",          "",                    true},
     Enc<TekronTake>(kTekronTakeRange),  kNone,             kNone,               kNone, TekronFrames},
    {{16, "gvg-number",    "GVG-7000",        "GVG 7000 by Number",  true},
     Enc(GvgTakeByNumber),               Enc<GvgLock>(),    Enc<GvgUnlock>(),    Enc<GvgQuery>(), GvgFrames},
    {{17, "probel-matrix", "ProBel Matrix",   "",                    true},
     Enc<ProBelMatrixTake>(),            kNone,             kNone,               Enc<ProBelMatrixQuery>(), ProBelMatrixFrames},
    {{18, "ross-nk",       "Ross NK",         "",                    true},
     Enc<RossTake>(kRossTakeRange),      kNone,             kNone,               Enc<RossQuery>(kRossQueryRange), RossFrames},
}};
// clang-format on

bool AnyLevelSelected(const CommandRecord& record) {
    for (int level = 1; level <= CommandRecord::kLevelCount; ++level) {
        if (record.levelSelected(level)) return true;
    }
    return false;
}

const Row* FindRow(int protocolId) {
    if (protocolId < 1 || protocolId > kProtocolCount) return nullptr;
    return &kTable[protocolId - 1];
}

const Cell& CellOf(const Row& row, Operation op) {
    switch (op) {
        case Operation::Take:
            return row.take;
        case Operation::Lock:
            return row.lock;
        case Operation::Unlock:
            return row.unlock;
        case Operation::Query:
            return row.query;
    }
    return kNone;
}

std::array<ProtocolInfo, kProtocolCount> CollectInfos() {
    std::array<ProtocolInfo, kProtocolCount> infos{};
    for (int i = 0; i < kProtocolCount; ++i) infos[i] = kTable[i].info;
    return infos;
}

}  // namespace

const std::array<ProtocolInfo, kProtocolCount>& Protocols() {
    static const auto infos = CollectInfos();
    return infos;
}

const ProtocolInfo* FindProtocol(int protocolId) {
    const Row* row = FindRow(protocolId);
    return row ? &Protocols()[protocolId - 1] : nullptr;
}

const ProtocolInfo* FindProtocolByName(std::string_view name) {
    for (const auto& info : Protocols()) {
        if (info.name == name) return &info;
    }
    return nullptr;
}

CellKind FrameCell(int protocolId, Operation op) {
    const Row* row = FindRow(protocolId);
    return row ? CellOf(*row, op).kind : CellKind::None;
}

FrameOutcome BuildFrame(int protocolId, Operation op, const CommandRecord& record,
                        const CommandContext& context) {
    const Row* row = FindRow(protocolId);
    if (!row) return {{}, {}, FrameFault::NoProtocol};
    if (!row->info.selectable) return {{}, {}, FrameFault::NotSelectable};
    const Cell& cell = CellOf(*row, op);
    if (cell.kind != CellKind::Encoder) return {{}, {}, FrameFault::NoOperation};
    if (!FitsRange(record, cell.range)) {
        return {{}, RangeNotice(record, cell.range, row->info.caption), FrameFault::OutOfRange};
    }
    ByteString frame = cell.encode(record, context);
    if (IsBlankFrame(frame)) {
        return {{}, {}, AnyLevelSelected(record) ? FrameFault::NoFrame : FrameFault::NoLevel};
    }
    return {std::move(frame), {}, FrameFault::None};
}

const FrameFormat* FramesOf(int protocolId) {
    const Row* row = FindRow(protocolId);
    return row && row->frames ? &row->frames() : nullptr;
}

bool HasDecoder(int protocolId) {
    return protocolId == 9 || protocolId == 10;
}

std::string DecodeResponse(int protocolId, const ByteString& received) {
    if (protocolId == 9) return PesaDecode(received, 4);
    if (protocolId == 10) return PesaDecode(received, 6);
    return {};
}

}  // namespace kvl
