#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "CrosspointTest.h"

// The crosspoint test's reports: one entry per crosspoint and level with its destination,
// level, source and result, and for a failure what was expected and what the router reported.
namespace kvl {

enum class ReportFormat {
    JUnit,  // JUnit XML, for a CI's test view: a test case an entry
    Csv,    // a row an entry, for a spreadsheet
    Json,   // one object, its results one a line
};

// The format a report file's name asks for: .xml, .csv or .json, in any case.
std::optional<ReportFormat> ReportFormatOf(std::string_view fileName);

// What the report says of the run beside its entries. Texts are UTF-8.
struct ReportHead {
    std::string protocol;  // the protocol's short name, such as "pesa-6"
    std::string port;      // the device or address tested
    std::string started;   // ISO 8601, UTC
    double seconds = 0;    // how long the run took
};

std::string CrosspointReport(ReportFormat format, const CrosspointTest& test,
                             const ReportHead& head);

}  // namespace kvl
