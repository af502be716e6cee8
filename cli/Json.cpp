#include "Json.h"

#include <QDateTime>

#include <array>
#include <cstring>

#include "Fields.h"
#include "HexDump.h"

namespace kvl::cli {

namespace {

// One character below U+00A0, ASCII or a control character.
void AppendBelowA0(std::string& out, unsigned code) {
    if (code == '"' || code == '\\') {
        out += '\\';
        out += static_cast<char>(code);
    } else if (code < 0x20 || code >= 0x7F) {
        // Control characters, C1 included, stay visible and keep the object on one line.
        out += "\\u00" + HexPadded(static_cast<int>(code), 2);
    } else {
        out += static_cast<char>(code);
    }
}

}  // namespace

char* WriteJsonString(char* out, std::string_view latin1) {
    // The bytes that stand as they are, told by one table so that runs of them are copied
    // whole: read writes every label and reason of a busy line this way.
    static constexpr auto kPlain = [] {
        std::array<bool, 256> plain{};
        for (unsigned code = 0x20; code < 0x7F; ++code) plain[code] = code != '"' && code != '\\';
        return plain;
    }();
    static constexpr char kDigits[] = "0123456789ABCDEF";
    *out++ = '"';
    std::size_t run = 0;
    auto copyRun = [&](std::size_t end) {
        std::memcpy(out, latin1.data() + run, end - run);
        out += end - run;
    };
    for (std::size_t i = 0; i < latin1.size(); ++i) {
        const auto byte = static_cast<unsigned char>(latin1[i]);
        if (kPlain[byte]) continue;
        copyRun(i);
        run = i + 1;
        if (byte == '"' || byte == '\\') {
            *out++ = '\\';
            *out++ = static_cast<char>(byte);
        } else if (byte < 0xA0) {
            // Control characters, C1 included, stay visible and keep the object on one line.
            std::memcpy(out, "\\u00", 4);
            out[4] = kDigits[byte >> 4];
            out[5] = kDigits[byte & 0xF];
            out += 6;
        } else {
            *out++ = static_cast<char>(0xC0 | (byte >> 6));
            *out++ = static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    copyRun(latin1.size());
    *out++ = '"';
    return out;
}

void AppendJsonString(std::string& out, std::string_view latin1) {
    const std::size_t start = out.size();
    out.resize(start + JsonStringRoom(latin1));
    const char* end = WriteJsonString(out.data() + start, latin1);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string JsonString(std::string_view latin1) {
    std::string out;
    AppendJsonString(out, latin1);
    return out;
}

std::string JsonString(const QString& text) {
    std::string out = "\"";
    const QStringView all(text);
    qsizetype run = 0;  // where the characters written as they are begin
    auto writeRun = [&](qsizetype end) {
        if (end > run) out += all.mid(run, end - run).toUtf8().toStdString();
    };
    for (qsizetype i = 0; i < all.size(); ++i) {
        const char16_t code = all[i].unicode();
        // Surrogate halves lie above this limit too, so a pair stays in one run and is converted
        // whole. In "aЖЖb" the run is 1 to 3, written when b is reached.
        if (code >= 0xA0) continue;
        writeRun(i);
        AppendBelowA0(out, code);
        run = i + 1;
    }
    writeRun(all.size());
    return out + '"';
}

std::string IsoTimeNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

std::string IsoTimeUtc(std::int64_t timeUs) {
    // The division drops the microseconds: 1999 becomes 1 ms.
    return QDateTime::fromMSecsSinceEpoch(timeUs / 1000, Qt::UTC)
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

std::string& JsonObject::member(std::string_view key) {
    // The text starts as "{", so more than one character means a member is already there. Keys are
    // not checked for repeats.
    if (body_.size() > 1) body_ += ',';
    body_ += JsonString(key);
    body_ += ':';
    return body_;
}

JsonObject& JsonObject::text(std::string_view key, std::string_view latin1) {
    AppendJsonString(member(key), latin1);
    return *this;
}

JsonObject& JsonObject::text(std::string_view key, const QString& text) {
    member(key) += JsonString(text);
    return *this;
}

JsonObject& JsonObject::number(std::string_view key, long long value) {
    member(key) += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::boolean(std::string_view key, bool value) {
    member(key) += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::numbers(std::string_view key, const std::vector<int>& values) {
    std::string& out = member(key);
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(values[i]);
    }
    out += ']';
    return *this;
}

JsonObject& JsonObject::texts(std::string_view key, const std::vector<std::string>& latin1Values) {
    std::string& out = member(key);
    out += '[';
    for (std::size_t i = 0; i < latin1Values.size(); ++i) {
        if (i > 0) out += ',';
        AppendJsonString(out, latin1Values[i]);
    }
    out += ']';
    return *this;
}

JsonObject& JsonObject::bytes(std::string_view key, const ByteString& bytes) {
    std::string& out = member(key);
    out += '"';
    AppendHexBytes(out, bytes);
    out += '"';
    return *this;
}

JsonObject& JsonObject::json(std::string_view key, std::string_view value) {
    // Appended unchecked, so the caller must pass valid JSON on one line.
    member(key) += value;
    return *this;
}

}  // namespace kvl::cli
