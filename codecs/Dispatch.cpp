/*
 * Keeps one table with a row per protocol and answers from it which frame a command gives, how
 * frames are read back and how an answer is decoded. A lookup turns the protocol id into a box
 * number and that into a row; the row's cell for the operation says whether there is an encoder
 * and what limits its numbers and labels. BuildFrame runs those checks before the encoder, so an
 * encoder sees only input that its cell admits.
 */
#include "Dispatch.h"

#include "Bts.h"
#include "BtsReader.h"
#include "EsBus.h"
#include "EsBusReader.h"
#include "Fields.h"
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

// An encoder gets the record, the window's context and the protocol's level count.
using Encoder = ByteString (*)(const CommandRecord&, const CommandContext&, int levelCount);
using Decoder = std::string (*)(const ByteString& received, int levelCount);
using AnswerLengthOf = std::size_t (*)(int levelCount);

// The labels a frame carries, with the bytes they must not hold.
struct LabelRule {
    // Each flag says that the frame carries that label, and only then is the label searched for
    // framing bytes. A label the frame leaves out may hold anything.
    bool source = false;
    bool destination = false;
    std::string_view framing;
};

// encode is set only when kind is Encoder. None and Empty both make BuildFrame answer NoOperation;
// FrameCell is where a caller can tell them apart.
struct Cell {
    CellKind kind = CellKind::None;
    Encoder encode = nullptr;
    NumberRange range{};  // numbers the frame can carry; {} when every list entry fits
    LabelRule labels{};   // {} when the frame carries no label
};

// The frames of the protocol's codec, read back off the line, for its level count.
using Frames = const FrameSyntax& (*)(int levelCount);

// Entries left out at the end of a row keep their null defaults, which FramesOf, HasDecoder and
// AnswerLength test for. The two Pesa rows are the ones that set decode and answerLength, and they
// set them together.
struct Row {
    ProtocolInfo info;
    Cell take, lock, unlock, query;
    Frames frames = nullptr;  // nullptr for the boxes without a codec
    Decoder decode = nullptr;
    AnswerLengthOf answerLength = nullptr;  // beside every decoder
};

constexpr Cell kNone{};
constexpr Cell kEmpty{CellKind::Empty};

// F is a template argument because an Encoder is a plain function pointer: a lambda converts to
// one only when it captures nothing. The wrapper drops the context and level count, which these
// encoders do not take.
template <ByteString (*F)(const CommandRecord&)>
constexpr Cell Enc(NumberRange range = {}, LabelRule labels = {}) {
    return {CellKind::Encoder,
            [](const CommandRecord& r, const CommandContext&, int) { return F(r); }, range, labels};
}

// For encoders that need the context, the level count or a fixed argument; the functions below
// adapt them to the Encoder signature.
constexpr Cell Enc(Encoder encode, NumberRange range = {}, LabelRule labels = {}) {
    return {CellKind::Encoder, encode, range, labels};
}

ByteString ProBellTakeCell(const CommandRecord& r, const CommandContext& c, int) {
    return ProBellTakeSelectedLevels(r, c.matrixNumber);
}
// Both GVG rows share one encoder, and the flag chooses the form: false by name, true by number.
// The take by name has a rule for both labels in the table; the take by number has none.
ByteString GvgTakeByName(const CommandRecord& r, const CommandContext&, int) {
    return GvgTake(r, false);
}
ByteString GvgTakeByNumber(const CommandRecord& r, const CommandContext&, int) {
    return GvgTake(r, true);
}
ByteString PesaTakeCell(const CommandRecord& r, const CommandContext&, int levelCount) {
    return PesaTake(r, levelCount);
}
// Fits a codec whose syntax does not depend on the level count to the Frames signature. PesaFrames
// takes the count itself and stands in the table directly.
template <const FrameSyntax& (*F)()>
const FrameSyntax& FramesOfCodec(int) {
    return F();
}

constexpr LabelRule kGvgBothLabels{true, true, kGvgFramingBytes};
constexpr LabelRule kGvgDestinationLabel{false, true, kGvgFramingBytes};

// clang-format off
const std::array<Row, kProtocolCount> kTable = {{
    //  id                        name             caption            tool tip              selectable levels
    {{ProtocolId::Leitch,       "leitch",        "Leitch",          "",                    true,  8},
     Enc<LeitchTake>(),                  kEmpty,            kEmpty,              kEmpty,
     FramesOfCodec<LeitchFrames>},
    {{ProtocolId::Image,        "image",         "Image",           "",                    false, 0},
     kNone,                              kNone,             kNone,               kNone},
    {{ProtocolId::Utah,         "utah",          "Utah",            "",                    true,  8},
     Enc<UtahTake>(kUtahTakeRange),      kNone,             kNone,               Enc<UtahQuery>(kUtahQueryRange),
     FramesOfCodec<UtahFrames>},
    {{ProtocolId::ProBell,      "pro-bell",      "Pro-Bell",        "",                    true,  8},
     Enc(ProBellTakeCell, kProBellTakeRange), kEmpty,       kEmpty,              Enc<ProBellQuery>(kProBellQueryRange),
     FramesOfCodec<ProBellFrames>},
    {{ProtocolId::Sony,         "sony",          "Sony",            "",                    true,  0},
     Enc<SonyTake>(kSonyTakeRange),      kEmpty,            kEmpty,              kEmpty,
     FramesOfCodec<SonyFrames>},
    {{ProtocolId::Kvl,          "kvl",           "KVL",             "",                    false, 0},
     kNone,                              kNone,             kNone,               kNone},
    {{ProtocolId::GvgByName,    "gvg-name",      "GVG-7000",        "GVG 7000 by Name",    true,  0},
     Enc(GvgTakeByName, {}, kGvgBothLabels),
     Enc<GvgLock>({}, kGvgDestinationLabel), Enc<GvgUnlock>({}, kGvgDestinationLabel), Enc<GvgQuery>(),
     FramesOfCodec<GvgFrames>},
    {{ProtocolId::Bts,          "bts",           "BTS",             "",                    true,  0},
     Enc<BtsTake>(kBtsTakeRange),        kNone,             kNone,               Enc<BtsQuery>(kBtsQueryRange),
     FramesOfCodec<BtsFrames>},
    {{ProtocolId::Pesa4,        "pesa-4",        "Pesa (4 Level)",  "",                    true,  4},
     Enc(PesaTakeCell, kPesaTakeRange),  kEmpty,            kEmpty,              Enc<PesaQuery>(kPesaQueryRange),
     PesaFrames, PesaDecode, PesaAnswerLength},
    {{ProtocolId::Pesa6,        "pesa-6",        "Pesa (6 Level)",  "",                    true,  6},
     Enc(PesaTakeCell, kPesaTakeRange),  kEmpty,            kEmpty,              Enc<PesaQuery>(kPesaQueryRange),
     PesaFrames, PesaDecode, PesaAnswerLength},
    {{ProtocolId::EsBus,        "esbus",         "ESBus",           "",                    true,  8},
     Enc<EsBusTake>(kEsBusTakeRange),    kEmpty,            kEmpty,              kEmpty,
     FramesOfCodec<EsBusFrames>},
    {{ProtocolId::NVision,      "nvision",       "NVision",         "",                    true,  0},
     Enc<NVisionTake>(),                 kEmpty,            kEmpty,              kEmpty,
     FramesOfCodec<NVisionFrames>},
    {{ProtocolId::VideoQuip,    "videoquip",     "VideoQuip",       "",                    true,  0},
     Enc<VideoQuipTake>(kVideoQuipTakeRange), kEmpty,       kEmpty,              Enc<VideoQuipQuery>(),
     FramesOfCodec<VideoQuipFrames>},
    {{ProtocolId::Quartz,       "quartz",        "Evertz/Quartz",   "",                    true,  8},
     Enc<QuartzTake>(),                  kEmpty,            kEmpty,              Enc<QuartzQuery>(),
     FramesOfCodec<QuartzFrames>},
    {{ProtocolId::Tekron,       "tekron",        "Tekron",          "",                    true,  0},
     Enc<TekronTake>(kTekronTakeRange),  kNone,             kNone,               kNone,
     FramesOfCodec<TekronFrames>},
    {{ProtocolId::GvgByNumber,  "gvg-number",    "GVG-7000",        "GVG 7000 by Number",  true,  0},
     Enc(GvgTakeByNumber),
     Enc<GvgLock>({}, kGvgDestinationLabel), Enc<GvgUnlock>({}, kGvgDestinationLabel), Enc<GvgQuery>(),
     FramesOfCodec<GvgFrames>},
    {{ProtocolId::ProBelMatrix, "probel-matrix", "ProBel Matrix",   "",                    true,  0},
     Enc<ProBelMatrixTake>(kProBelMatrixTakeRange), kNone,  kNone,               Enc<ProBelMatrixQuery>(kProBelMatrixQueryRange),
     FramesOfCodec<ProBelMatrixFrames>},
    {{ProtocolId::RossNk,       "ross-nk",       "Ross NK",         "",                    true,  0},
     Enc<RossTake>(kRossTakeRange),      kNone,             kNone,               Enc<RossQuery>(kRossQueryRange),
     FramesOfCodec<RossFrames>},
}};
// clang-format on

bool AnyLevelSelected(const CommandRecord& record) {
    // BuildFrame asks this only once a frame has come out blank, to tell NoLevel from NoFrame.
    for (int level = 1; level <= CommandRecord::kLevelCount; ++level) {
        if (record.levelSelected(level)) return true;
    }
    return false;
}

const Row* FindRow(ProtocolId id) {
    // Box numbers count from 1, so box 1 is kTable[0] and the rows must stand in box order. The
    // range test turns an id outside the table into a null row, not a read past its end.
    const int box = BoxNumber(id);
    if (box < 1 || box > kProtocolCount) return nullptr;
    return &kTable[box - 1];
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
    // Reached only for a value outside the enumeration. kNone has static storage, so the returned
    // reference stays valid.
    return kNone;
}

// Why a label the frame carries cannot go out, for example "Source label holds byte 09,
// which a GVG-7000 frame keeps for its framing". Empty when every carried label can.
std::string LabelNotice(const CommandRecord& record, const LabelRule& rule,
                        std::string_view caption) {
    // Source comes first, so when both labels hold a framing byte the notice names only the
    // source.
    const std::pair<bool, std::string> labels[] = {{rule.source, record.sourceLabel()},
                                                   {rule.destination, record.destinationLabel()}};
    for (std::size_t i = 0; i < 2; ++i) {
        if (!labels[i].first) continue;
        const std::size_t at = labels[i].second.find_first_of(rule.framing);
        if (at == std::string::npos) continue;
        std::string notice = i == 0 ? "Source" : "Destination";
        notice += " label holds byte ";
        notice += HexPadded(ByteAt(labels[i].second, at), 2);
        notice += ", which a ";
        notice += caption;
        notice += " frame keeps for its framing";
        return notice;
    }
    return {};
}

std::array<ProtocolInfo, kProtocolCount> CollectInfos() {
    std::array<ProtocolInfo, kProtocolCount> infos{};
    for (int i = 0; i < kProtocolCount; ++i) infos[i] = kTable[i].info;
    return infos;
}

}  // namespace

const std::array<ProtocolInfo, kProtocolCount>& Protocols() {
    // Filled on the first call and kept for the rest of the run, since FindProtocol and
    // FindProtocolByName hand out pointers into it. The order is that of kTable, so box number - 1
    // is the index in both.
    static const auto infos = CollectInfos();
    return infos;
}

const ProtocolInfo* FindProtocol(ProtocolId id) {
    return FindRow(id) ? &Protocols()[BoxNumber(id) - 1] : nullptr;
}

const ProtocolInfo* FindProtocolByName(std::string_view name) {
    for (const auto& info : Protocols()) {
        // The match is exact and the table's names are all lower case, so a caller that accepts
        // any case has to fold it first. Captions would not do as keys: both GVG rows have the
        // caption GVG-7000.
        if (info.name == name) return &info;
    }
    return nullptr;
}

CellKind FrameCell(ProtocolId id, Operation op) {
    const Row* row = FindRow(id);
    return row ? CellOf(*row, op).kind : CellKind::None;
}

FrameOutcome BuildFrame(ProtocolId id, Operation op, const CommandRecord& record,
                        const CommandContext& context) {
    // The checks go from the protocol to the input, and the first that fails decides the fault.
    // Only OutOfRange and BadLabel carry a notice; the other faults leave the wording to the
    // caller.
    const Row* row = FindRow(id);
    if (!row) return {{}, {}, FrameFault::NoProtocol};
    if (!row->info.selectable) return {{}, {}, FrameFault::NotSelectable};
    const Cell& cell = CellOf(*row, op);
    if (cell.kind != CellKind::Encoder) return {{}, {}, FrameFault::NoOperation};
    // Tested before encoding, because a number too large would break the frame's layout: BTS
    // source 1001 would travel as index 1000, four digits in a three-digit field.
    if (!FitsRange(record, cell.range)) {
        return {{}, RangeNotice(record, cell.range, row->info.caption), FrameFault::OutOfRange};
    }
    if (std::string notice = LabelNotice(record, cell.labels, row->info.caption); !notice.empty()) {
        return {{}, std::move(notice), FrameFault::BadLabel};
    }
    ByteString frame = cell.encode(record, context, row->info.levelCount);
    // A blank frame means that the encoder found nothing to send. If no level is selected the
    // fault is NoLevel; with at least one selected the cause lies elsewhere and the fault is
    // NoFrame.
    if (IsBlankFrame(frame)) {
        return {{}, {}, AnyLevelSelected(record) ? FrameFault::NoFrame : FrameFault::NoLevel};
    }
    return {std::move(frame), {}, FrameFault::None};
}

const FrameSyntax* FramesOf(ProtocolId id) {
    const Row* row = FindRow(id);
    // The address outlives this call only because the codec returns a reference to a lasting
    // object, as BtsFrames does with its static. A codec that built its syntax anew for each call
    // could not be used here.
    return row && row->frames ? &row->frames(row->info.levelCount) : nullptr;
}

bool IsAnswerOf(ProtocolId id, FrameOp op) {
    switch (id) {
        case ProtocolId::ProBell:
            return op == FrameOp::Ack || op == FrameOp::Nak;
        case ProtocolId::Pesa4:
        case ProtocolId::Pesa6:
            return op == FrameOp::Status;
        default:
            return false;
    }
}

bool HasAnswers(ProtocolId id) {
    // Nak needs no test of its own: the one protocol that answers with Nak, ProBell, answers with
    // Ack too.
    return IsAnswerOf(id, FrameOp::Ack) || IsAnswerOf(id, FrameOp::Status);
}

bool HasDecoder(ProtocolId id) {
    const Row* row = FindRow(id);
    return row && row->decode;
}

std::string DecodeResponse(ProtocolId id, const ByteString& received) {
    const Row* row = FindRow(id);
    if (!row || !row->decode) return {};
    return row->decode(received, row->info.levelCount);
}

std::size_t AnswerLength(ProtocolId id) {
    const Row* row = FindRow(id);
    // 0 means that there is no fixed answer to wait for, which holds for each row without a
    // decoder.
    return row && row->answerLength ? row->answerLength(row->info.levelCount) : 0;
}

}  // namespace kvl
