// The Pesa status decoder on any answer a router, or line noise, could send: the record is
// always 106 characters, "P" and the destination and level numbers at their places in the
// four-digit form, blank everywhere else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ByteString.h"
#include "Check.h"
#include "Dispatch.h"
#include "Pesa.h"

namespace {

bool IsFourDigitForm(const std::string& field) {
    if (field.size() != 4) return false;
    for (char c : field) {
        if ((c < '0' || c > '9') && c != '-') return false;
    }
    return true;
}

void CheckRecord(const std::string& record, int levelCount) {
    KVL_CHECK(record.size() == kvl::kStatusRecordLength, "the record is 106 characters");
    KVL_CHECK(record[0] == 'P', "the record starts with P");
    KVL_CHECK(IsFourDigitForm(record.substr(1, 4)), "the destination is a four-digit form");
    std::string blanked = record;
    blanked.replace(0, 5, 5, ' ');
    for (std::size_t slot = 0; slot < 8; ++slot) {
        const std::size_t at = 13 + 12 * slot;
        KVL_CHECK(IsFourDigitForm(record.substr(at, 4)), "each level is a four-digit form");
        const bool carried = slot < static_cast<std::size_t>(levelCount == 4 ? 4 : 6);
        if (!carried) KVL_CHECK(record.substr(at, 4) == "0000", "a level not carried is 0000");
        blanked.replace(at, 4, 4, ' ');
    }
    KVL_CHECK(blanked == std::string(kvl::kStatusRecordLength, ' '),
              "the record is blank outside its numbers");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kvl::ByteString received(reinterpret_cast<const char*>(data), size);
    for (int levelCount : {4, 6}) CheckRecord(kvl::PesaDecode(received, levelCount), levelCount);
    // The same through the table, as the Decode button reaches it.
    for (const auto& protocol : kvl::Protocols()) {
        const std::string decoded = kvl::DecodeResponse(protocol.id, received);
        if (kvl::HasDecoder(protocol.id)) {
            CheckRecord(decoded, protocol.levelCount);
        } else {
            KVL_CHECK(decoded.empty(), "a protocol without a decoder decodes to nothing");
        }
    }
    return 0;
}
