// The status record every response decoder gives, and its reading into the grid's rows.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "StatusRecord.h"

namespace kvl {
namespace {

TEST(StatusRecord, FourDigitForm) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "0000"},    {5, "0005"},    {9, "0009"},    {10, "0010"},     {42, "0042"},
        {99, "0099"},   {100, "0100"},  {123, "0123"},  {999, "0999"},    {1000, "1000"},
        {1024, "1024"}, {1099, "1099"}, {9999, "9999"}, {10000, "1000"},  {12345, "1234"},
        {-1, "000-"},   {-42, "000-"},  {-999, "000-"}, {-32768, "000-"},
    };
    for (const auto& [value, form] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(FourDigitForm(value), form);
    }
}

// Slot k sits at position 14 + 12 (k - 1): its source, then its label.
TEST(StatusRecord, LayoutOfTheRecord) {
    const std::string record = MakeStatusRecord(12, {1, 2, 3, 4, 5, 6, 7, 1024});
    ASSERT_EQ(record.size(), kStatusRecordLength);
    EXPECT_EQ(record,
              "P0012        "
              "0001        0002        0003        0004        "
              "0005        0006        0007        1024     ");
}

// Slot k, the source on level k, shows in the row labelled k; labels are read up to eight
// characters (the last slot has five).
TEST(StatusRecord, RowsForTheGrid) {
    std::string record = MakeStatusRecord(12, {1, 2, 3, 4, 5, 6, 7, 8});
    record.replace(13 + 4, 8, "CAM ONE ");
    record.replace(13 + 12 * 7 + 4, 5, "VTR12");
    const std::vector<StatusRow> rows = ReadStatusRecord(record);
    ASSERT_EQ(rows.size(), 8u);
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"0001", "CAM ONE "}, {"0002", "        "}, {"0003", "        "}, {"0004", "        "},
        {"0005", "        "}, {"0006", "        "}, {"0007", "        "}, {"0008", "VTR12"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].gridRow, static_cast<int>(i) + 1);
        EXPECT_EQ(rows[i].source, expected[i].first);
        EXPECT_EQ(rows[i].label, expected[i].second);
    }
}

TEST(StatusRecord, AShortTextGivesNoRows) {
    EXPECT_TRUE(ReadStatusRecord("").empty());
    const std::string record = MakeStatusRecord(1, {});
    EXPECT_TRUE(
        ReadStatusRecord(std::string_view(record).substr(0, kStatusRecordLength - 1)).empty());
    EXPECT_EQ(ReadStatusRecord(record + "extra").size(), 8u);
}

}  // namespace
}  // namespace kvl
