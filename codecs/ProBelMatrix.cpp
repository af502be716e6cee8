#include "ProBelMatrix.h"

#include "Fields.h"

namespace kvl {

char SevenBitChecksum(std::string_view covered) {
    return static_cast<char>((128 - ByteSum(covered) % 128) % 128);
}

// The multiplier carries each index DIV 128 in three bits (destination in bits 4 to 6, source
// in bits 0 to 2), so indexes 0 to 1023; the number bytes carry the index MOD 128.
ByteString ProBelMatrixTake(const CommandRecord& record) {
    const int destination = ClampedIndex(record.destinationNumber());
    const int source = ClampedIndex(record.sourceNumber());
    ByteString covered = {kProBelMatrixTakeCommand,
                          static_cast<char>(destination / 128 * 16 + source / 128),
                          static_cast<char>(destination % 128), static_cast<char>(source % 128)};
    return kProBelMatrixStart + covered + SevenBitChecksum(covered);
}

ByteString ProBelMatrixQuery(const CommandRecord& record) {
    const int destination = ClampedIndex(record.destinationNumber());
    ByteString covered = {kProBelMatrixQueryCommand, static_cast<char>(destination / 128 * 16),
                          static_cast<char>(destination % 128)};
    return kProBelMatrixStart + covered + SevenBitChecksum(covered);
}

}  // namespace kvl
