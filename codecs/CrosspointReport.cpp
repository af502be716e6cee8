/*
 * Turns the outcomes of a crosspoint test into one report text, as JUnit XML, CSV or JSON.
 * ReportFormatOf picks the format from a file name's ending, and CrosspointReport passes the test
 * to that format's writer, which goes through the outcomes in order and appends to a string. The
 * head's texts, the notes and the expected and reported values go through the escaper of the
 * format that carries them. No state outlives a call, and saving the text is left to the caller.
 */
#include "CrosspointReport.h"

#include <cctype>
#include <cstdio>

namespace kvl {

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    // tolower is undefined for negative values other than EOF, which bytes above 0x7F would be
    // where char is signed; hence the cast.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Rounds to three decimals, so 2.5 becomes "2.500".
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// XML allows no control character but tab and line ends, escaped or not.
std::string Xml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // A carriage return becomes '?' as well. Bytes from 0x80 up count as large once
                // unsigned and pass unchanged, which keeps UTF-8 sequences whole.
                out += static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' ? '?' : c;
        }
    }
    return out;
}

std::string JsonText(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// Quotes a field only when a comma, quote or line end would break the row, and doubles the quotes
// inside: a"b becomes "a""b". Other text, the empty one included, stays bare.
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string JUnit(const CrosspointTest& test, const ReportHead& head) {
    const CrosspointCounts& counts = test.counts();
    // Written on both the outer and the inner element, which agree because the report holds a
    // single suite.
    const std::string totals = "tests=\"" + std::to_string(counts.done()) + "\" failures=\"" +
                               std::to_string(counts.failed) + "\" errors=\"0\" skipped=\"" +
                               std::to_string(counts.notVerifiable) + "\" time=\"" +
                               Seconds(head.seconds) + "\"";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"crosspoint test\" " + totals + ">\n";
    xml += "  <testsuite name=\"" +
           Xml("crosspoint test of " + head.protocol + " on " + head.port) + "\" " + totals +
           " timestamp=\"" + Xml(head.started) + "\">\n";
    xml += "    <properties>\n";
    auto property = [&](std::string_view name, std::string_view value) {
        xml +=
            "      <property name=\"" + std::string(name) + "\" value=\"" + Xml(value) + "\"/>\n";
    };
    property("protocol", head.protocol);
    property("port", head.port);
    property("stopped", test.stopped() ? "true" : "false");
    xml += "    </properties>\n";
    for (const CrosspointOutcome& outcome : test.outcomes()) {
        xml += "    <testcase classname=\"destination " + std::to_string(outcome.destination) +
               "\" name=\"level " + std::to_string(outcome.level) + " source " +
               std::to_string(outcome.source) + "\" time=\"0\"";
        // The testcase tag is still open here, so each case must close it: a pass at once, the
        // others after their child element.
        switch (outcome.result) {
            case CrosspointResult::Passed:
                xml += "/>\n";
                break;
            case CrosspointResult::Failed:
                xml += ">\n      <failure type=\"failed\" message=\"" +
                       Xml("expected " + outcome.expected + ", reported " + outcome.reported) +
                       "\"/>\n    </testcase>\n";
                break;
            case CrosspointResult::NotVerifiable:
                xml += ">\n      <skipped message=\"sent, not verifiable\"/>\n    </testcase>\n";
                break;
        }
    }
    if (!test.notes().empty()) {
        xml += "    <system-out>";
        for (const std::string& note : test.notes()) xml += Xml(note) + "\n";
        xml += "</system-out>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

// Takes no head: the table has only the column names and the rows, so a test without outcomes
// gives the header line alone. Expected and reported are written whatever the result, to keep six
// columns in each row.
std::string Csv(const CrosspointTest& test) {
    std::string csv = "destination,level,source,result,expected,reported\r\n";
    for (const CrosspointOutcome& outcome : test.outcomes()) {
        csv += std::to_string(outcome.destination) + ',' + std::to_string(outcome.level) + ',' +
               std::to_string(outcome.source) + ',' + std::string(ResultWord(outcome.result)) +
               ',' + CsvField(outcome.expected) + ',' + CsvField(outcome.reported) + "\r\n";
    }
    return csv;
}

std::string Json(const CrosspointTest& test, const ReportHead& head) {
    const CrosspointCounts& counts = test.counts();
    std::string json =
        "{\"protocol\": " + JsonText(head.protocol) + ", \"port\": " + JsonText(head.port) +
        ", \"started\": " + JsonText(head.started) + ", \"seconds\": " + Seconds(head.seconds) +
        ", \"stopped\": " + (test.stopped() ? "true" : "false") +
        ",\n \"counts\": {\"passed\": " + std::to_string(counts.passed) +
        ", \"failed\": " + std::to_string(counts.failed) +
        ", \"not_verifiable\": " + std::to_string(counts.notVerifiable) + "}";
    json += ",\n \"notes\": [";
    for (std::size_t i = 0; i < test.notes().size(); ++i) {
        json += (i ? ", " : "") + JsonText(test.notes()[i]);
    }
    json += "],\n \"results\": [";
    // The comma goes before each entry but the first, so none trails the last, and an empty list
    // is still valid JSON.
    const char* separator = "\n  ";
    for (const CrosspointOutcome& outcome : test.outcomes()) {
        json += separator;
        separator = ",\n  ";
        json += "{\"destination\": " + std::to_string(outcome.destination) +
                ", \"level\": " + std::to_string(outcome.level) +
                ", \"source\": " + std::to_string(outcome.source) +
                ", \"result\": " + JsonText(ResultWord(outcome.result));
        // These two keys are missing from other results, so whoever reads the report must treat
        // them as optional.
        if (outcome.result == CrosspointResult::Failed) {
            json += ", \"expected\": " + JsonText(outcome.expected) +
                    ", \"reported\": " + JsonText(outcome.reported);
        }
        json += '}';
    }
    json += "\n ]}\n";
    return json;
}

}  // namespace

std::optional<ReportFormat> ReportFormatOf(std::string_view fileName) {
    // Lowered first so that "Run.XML" matches too; only the ending counts.
    const std::string name = Lower(fileName);
    if (name.ends_with(".xml")) return ReportFormat::JUnit;
    if (name.ends_with(".csv")) return ReportFormat::Csv;
    if (name.ends_with(".json")) return ReportFormat::Json;
    return std::nullopt;
}

std::string CrosspointReport(ReportFormat format, const CrosspointTest& test,
                             const ReportHead& head) {
    switch (format) {
        case ReportFormat::JUnit:
            return JUnit(test, head);
        case ReportFormat::Csv:
            return Csv(test);
        // Leaves the switch for the return below it, so that the function returns a value on every
        // path.
        case ReportFormat::Json:
            break;
    }
    return Json(test, head);
}

}  // namespace kvl
