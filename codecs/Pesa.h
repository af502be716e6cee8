#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ByteString.h"
#include "CommandRecord.h"
#include "NumberRange.h"
#include "StatusRecord.h"

// Pesa: "H" with the destination and one source field per level, or "Y" with the destination,
// each closed by a two-character checksum and CR LF. Numbers travel in PesaNumber form.
// The router's status answer is read back by PesaDecode.
namespace kvl {

// The framing: a command's head letter, its number fields, the checksum, the line end.
inline constexpr char kPesaTakeHead = 'H';
inline constexpr char kPesaQueryHead = 'Y';
inline constexpr std::size_t kPesaFieldWidth = 3;
inline constexpr std::size_t kPesaChecksumWidth = 2;
inline constexpr std::string_view kPesaLineEnd = "\r\n";
// The first character of a number field for 1000 and up.
inline constexpr char kPesaThousands = 'A';

// Three characters: "001" to "999", and "A" with the last two digits for 1000 to 1099
// ("A00" to "A99"). A larger number would wrap (9999 as "A99"), so the dispatch table sends
// none.
std::string PesaNumber(int value);
inline constexpr NumberRange kPesaTakeRange{1099, 1099, true};
inline constexpr NumberRange kPesaQueryRange{0, 1099, true};

// Two characters: 0x30 plus the high and the low four bits of the character sum mod 256.
std::string PesaChecksum(std::string_view text);

// levelCount is 4 or 6: the number of level fields the Take frame carries.
ByteString PesaTake(const CommandRecord& record, int levelCount);
ByteString PesaQuery(const CommandRecord& record);

// Reads a status answer at fixed positions into the 106-character status record:
// "P", the destination, and eight 12-character slots of source number and blank label.
// levelCount 4 selects the four-level layout, any other value the six-level layout.
std::string PesaDecode(const ByteString& received, int levelCount);

// The length of an answer that holds every level field of the layout: 17 characters for four
// levels, 24 for six. A shorter answer leaves the levels it does not reach at 0.
std::size_t PesaAnswerLength(int levelCount);
// Where an answer's first level field starts, after the destination and a gap of "00" (four
// levels) or "000" (six): 5 or 6.
std::size_t PesaFirstLevelAt(int levelCount);

// A router's status answer for `destination`, one source a level (four or six): the
// destination, the gap, each source, CR LF, as PesaDecode reads it.
ByteString PesaStatusAnswer(int destination, const std::vector<int>& sources);

}  // namespace kvl
