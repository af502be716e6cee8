#include "HexDump.h"

#include "Fields.h"

namespace kvl {

std::string HexDump(const ByteString& bytes) {
    std::string dump;
    dump.reserve(bytes.size() * 4);
    for (unsigned char b : bytes) {
        dump += HexNoPad(b);
        dump += "  ";
    }
    return dump;
}

bool IsBlankFrame(const ByteString& frame) {
    return frame.find_first_not_of(' ') == ByteString::npos;
}

}  // namespace kvl
