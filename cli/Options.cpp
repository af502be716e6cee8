#include "Options.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "Cli.h"
#include "FrameReason.h"
#include "NumberRange.h"
#include "Output.h"
#include "PortOptions.h"
#include "StatusRecord.h"

namespace kvl::cli {

namespace {

// Used by the help text and by the check of --source and --destination, so the two give the same
// range.
constexpr int kFirstNumber = 1;
// The help text of --matrix spells this limit out, so a change here has to be made there as well.
constexpr int kLastMatrix = 2;

QString Dashed(const QString& option) {
    return QStringLiteral("--") + option;
}

QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The label as it enters the record, one byte per character.
std::string ReadLabel(const QCommandLineParser& parser, const QString& option) {
    const QString label = parser.value(option);
    // Counted in code points, so a character outside the basic plane, two units in a QString,
    // counts as one and is reported as one.
    const QList<uint> characters = label.toUcs4();
    if (characters.size() > static_cast<int>(CommandRecord::kLabelBoxLength)) {
        UsageError(QStringLiteral("%1 holds at most %2 characters, as the label box does; %3 has "
                                  "%4")
                       .arg(Dashed(option), QString::number(CommandRecord::kLabelBoxLength),
                            Quoted(label), QString::number(characters.size())));
    }
    // The first character that does not fit is named by its place, counted from 1, and its code
    // point padded to four digits: Ж is shown as U+0416.
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (!IsLabelCharacter(characters[i])) {
            const QString codePoint =
                QString::number(characters[i], 16).toUpper().rightJustified(4, QLatin1Char('0'));
            UsageError(QStringLiteral("%1 takes printable Latin-1 characters only, as the label "
                                      "box does: character %2 is U+%3")
                           .arg(Dashed(option))
                           .arg(i + 1)
                           .arg(codePoint));
        }
    }
    // By now each character has passed the label check, so one byte can hold it.
    return LabelBytes(label);
}

Operation ReadOperation(const QCommandLineParser& parser) {
    // Built once from kOperationNames, so the accepted words and the error text follow that table.
    static const QStringList words = [] {
        QStringList list;
        for (const OperationNames& names : kOperationNames) list << FromView(names.word);
        return list;
    }();
    // ReadChoice gives back the table's spelling even for "TAKE", so the exact comparison below
    // finds it.
    const QString word = ReadChoice(parser, QStringLiteral("op"), words);
    for (const OperationNames& names : kOperationNames) {
        if (word == FromView(names.word)) return names.op;
    }
    return Operation::Take;  // not reached: ReadChoice gives one of the words
}

// The protocols whose answers decode, by short name: "pesa-4 or pesa-6".
QString DecodingProtocols() {
    QStringList names;
    for (const ProtocolInfo& protocol : Protocols()) {
        if (HasDecoder(protocol.id)) names << FromView(protocol.name);
    }
    return OneOf(names);
}

// One to nine decimal digits and nothing else: a whole number that fits an int.
bool AllDigits(const QString& text) {
    // Nine digits reach 999999999, below the int limit of 2147483647; ten could pass it.
    if (text.isEmpty() || text.size() > 9) return false;
    for (const QChar c : text) {
        // Compared with the ASCII range because QChar::isDigit also accepts the digits of other
        // scripts. Signs and blanks fail here too.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

// Why the window would send nothing for the request, in the words a script's log shows.
QString NoFrameReason(const FrameRequest& request, const FrameOutcome& outcome) {
    return QString::fromStdString(kvl::NoFrameReason(request.protocol, request.op, outcome));
}

}  // namespace

int ReadNumber(const QCommandLineParser& parser, const QString& option, int low, int high) {
    const QString text = parser.value(option);
    // Text that is not a number becomes -1 and fails the range check, which works as long as low
    // is not negative. Leading zeros are accepted: 007 is 7.
    const int value = AllDigits(text) ? text.toInt() : -1;
    if (value < low || value > high) {
        UsageError(QStringLiteral("%1 must be a number from %2 to %3, not %4")
                       .arg(Dashed(option))
                       .arg(low)
                       .arg(high)
                       .arg(Quoted(text)));
    }
    return value;
}

int ReadSecondsAsMs(const QCommandLineParser& parser, const QString& option, int highSeconds) {
    const QString text = parser.value(option);
    // Up to three decimals, so the value is a whole number of milliseconds. A digit is needed on
    // both sides of the point: "5." and ".5" are refused.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,3})?$"));
    const double seconds = decimal.match(text).hasMatch() ? text.toDouble() : -1.0;
    if (seconds < 0.0 || seconds > highSeconds) {
        UsageError(QStringLiteral("%1 must be a number of seconds from 0 to %2, such as 5 or 0.5, "
                                  "not %3")
                       .arg(Dashed(option))
                       .arg(highSeconds)
                       .arg(Quoted(text)));
    }
    // Rounded, because a decimal fraction is seldom exact in binary: 1.005 * 1000 comes out just
    // below 1005 and a plain cast would give 1004. The result fits an int while highSeconds is at
    // most 2147483.
    return static_cast<int>(std::lround(seconds * 1000.0));
}

void AddTextOrJsonFormatOption(QCommandLineParser& parser, const QString& text,
                               const QString& jsonKeys) {
    // Both texts go in with one arg call, so a percent sign with a digit in the first is not taken
    // for a place to fill. The default "text" lets ReadJsonFormat work when the option is not
    // given.
    parser.addOption({QStringLiteral("format"),
                      QStringLiteral("text: %1 (default); json: one object per line with the keys "
                                     "%2.")
                          .arg(text, jsonKeys),
                      QStringLiteral("format"), QStringLiteral("text")});
}

bool ReadJsonFormat(const QCommandLineParser& parser) {
    return ReadChoice(parser, QStringLiteral("format"),
                      {QStringLiteral("text"), QStringLiteral("json")}) == QLatin1String("json");
}

QString OneOf(const QStringList& words) {
    // No words give an empty text and one word stands alone; hex, raw, text and json give "hex,
    // raw, text or json".
    if (words.size() < 2) return words.join(QString());
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") +
           words.last();
}

QString ReadChoice(const QCommandLineParser& parser, const QString& option,
                   const QStringList& choices) {
    const QString value = parser.value(option);
    for (const QString& choice : choices) {
        // Returns the choice as the caller spelled it, not as it was typed, so callers can compare
        // the result exactly.
        if (value.compare(choice, Qt::CaseInsensitive) == 0) return choice;
    }
    UsageError(
        QStringLiteral("%1 must be %2, not %3").arg(Dashed(option), OneOf(choices), Quoted(value)));
}

void RejectRepeatedOptions(const QCommandLineParser& parser) {
    RejectRepeatedOptionsExcept(parser, {});
}

void RejectRepeatedOptionsExcept(const QCommandLineParser& parser, const QString& repeatable) {
    // The first name of a repeated option stops it, so one look at each name given is enough.
    for (const QString& name : parser.optionNames()) {
        if (name == repeatable) continue;
        const qsizetype times = parser.values(name).size();
        if (times > 1) {
            UsageError(QStringLiteral("%1 is given %2 times; give it once")
                           .arg(Dashed(name), QString::number(times)));
        }
    }
}

void AddProtocolOption(QCommandLineParser& parser, ProtocolDefault fallback) {
    // Added without a default, so the value is empty when the option is not given; ReadProtocol
    // tells the required case by that.
    if (fallback == ProtocolDefault::Required) {
        parser.addOption({QStringLiteral("protocol"),
                          QStringLiteral("The protocol of the answer, required: %1 decode a "
                                         "status answer. Its id or short name (see kvlrtr-cli "
                                         "protocols), in any case.")
                              .arg(DecodingProtocols()),
                          QStringLiteral("id|name")});
        return;
    }
    parser.addOption({QStringLiteral("protocol"),
                      QStringLiteral("The protocol: its id 1 to 18 or its short name in any case "
                                     "(see kvlrtr-cli protocols). Default: leitch."),
                      QStringLiteral("id|name"), QStringLiteral("leitch")});
}

const ProtocolInfo& ReadProtocol(const QCommandLineParser& parser) {
    // A router of the ports file names its own protocol; --protocol still wins.
    if (!parser.isSet(QStringLiteral("protocol"))) {
        // The order is the option as given, then the protocol of the named port, then the option's
        // default.
        if (const ProtocolInfo* named = NamedPortProtocol(parser)) return *named;
    }
    const QString value = parser.value(QStringLiteral("protocol"));
    // Empty and not given happens where the option was added as required. An empty text that was
    // given explicitly goes on and is reported as an unknown protocol.
    if (!parser.isSet(QStringLiteral("protocol")) && value.isEmpty()) {
        UsageError(QStringLiteral("--protocol is required: give %1, the protocols that decode a "
                                  "status answer")
                       .arg(DecodingProtocols()));
    }
    // One to nine digits are taken as an id and not tried as a name; anything else is looked up as
    // a name in lower case, so PESA-4 finds pesa-4. Both lookups report failure as null, which the
    // check below catches.
    const ProtocolInfo* protocol = AllDigits(value)
                                       ? FindProtocol(ProtocolOfBox(value.toInt()))
                                       : FindProtocolByName(value.toLower().toStdString());
    if (!protocol) {
        UsageError(QStringLiteral("unknown protocol %1: give an id from 1 to %2 or a short name "
                                  "such as leitch, pesa-4 or gvg-number (kvlrtr-cli protocols "
                                  "lists them)")
                       .arg(Quoted(value), QString::number(kProtocolCount)));
    }
    return *protocol;
}

namespace {

// The options that choose a frame, beside --protocol.
QList<QCommandLineOption> FrameChoiceOptions() {
    // One list serves AddFrameOptions and IsFrameOption, so an option added here is registered and
    // recognised alike. The numeric options, the command and the levels have defaults that pass
    // their own readers, so an option left out needs no special case.
    return {
        {QStringLiteral("op"),
         QStringLiteral("The command: take, lock, unlock or query. Default: take."),
         QStringLiteral("command"), QStringLiteral("take")},
        {QStringLiteral("levels"),
         QStringLiteral("The levels: eight flags such as 11100000, or a list such as 1,2,3 (an "
                        "empty list selects no level). Default: 11100000."),
         QStringLiteral("levels"), QStringLiteral("11100000")},
        {QStringLiteral("source"),
         QStringLiteral("The source, %1 to %2. Default: 1.").arg(kFirstNumber).arg(kHighestNumber),
         QStringLiteral("n"), QStringLiteral("1")},
        {QStringLiteral("destination"),
         QStringLiteral("The destination, %1 to %2. Default: 1.")
             .arg(kFirstNumber)
             .arg(kHighestNumber),
         QStringLiteral("n"), QStringLiteral("1")},
        {QStringLiteral("source-label"),
         QStringLiteral("The source label, up to 9 printable Latin-1 characters; spaces around "
                        "it are dropped and it is cut to 8, as in the window. Default: empty."),
         QStringLiteral("text")},
        {QStringLiteral("destination-label"),
         QStringLiteral("The destination label, treated the same way. Default: empty."),
         QStringLiteral("text")},
        {QStringLiteral("matrix"),
         QStringLiteral("The matrix number 0 to 2 (Pro-Bell Take). Default: 0."),
         QStringLiteral("n"), QStringLiteral("0")},
    };
}

}  // namespace

void AddFrameOptions(QCommandLineParser& parser) {
    AddProtocolOption(parser);
    parser.addOptions(FrameChoiceOptions());
}

bool IsFrameOption(const QString& name) {
    // Named apart because AddProtocolOption adds it, not the list below.
    if (name == QLatin1String("protocol")) return true;
    // Kept in a variable because begin and end have to come from the same list, and each call
    // builds a new one.
    const QList<QCommandLineOption> options = FrameChoiceOptions();
    return std::any_of(options.begin(), options.end(), [&](const QCommandLineOption& option) {
        return option.names().contains(name);
    });
}

FrameRequest ReadFrameRequest(const QCommandLineParser& parser) {
    // The readers run one after the other and the first bad option ends the program, so this order
    // decides which of several mistakes is reported.
    const ProtocolInfo& protocol = ReadProtocol(parser);
    const Operation op = ReadOperation(parser);
    const auto levels = ParseLevels(parser.value(QStringLiteral("levels")));
    const int source = ReadNumber(parser, QStringLiteral("source"), kFirstNumber, kHighestNumber);
    const int destination =
        ReadNumber(parser, QStringLiteral("destination"), kFirstNumber, kHighestNumber);
    const std::string sourceLabel = ReadLabel(parser, QStringLiteral("source-label"));
    const std::string destinationLabel = ReadLabel(parser, QStringLiteral("destination-label"));
    const int matrix = ReadNumber(parser, QStringLiteral("matrix"), 0, kLastMatrix);
    // The request keeps a pointer to the protocol, not a copy. The record takes the numbers in
    // their four-digit form, and the matrix travels beside it in the context.
    return {&protocol, op,
            CommandRecord::Build(op, levels, FourDigitForm(source), FourDigitForm(destination),
                                 sourceLabel, destinationLabel),
            CommandContext{matrix}};
}

QString CommandNameText(Operation op) {
    return FromView(kvl::CommandName(op));
}

BuiltFrame BuildRequestedFrame(const FrameRequest& request) {
    const FrameOutcome outcome =
        BuildFrame(request.protocol->id, request.op, request.record, request.context);
    // On a fault the bytes are left empty and the reason is filled in; otherwise the reason is
    // empty. A caller can tell the two apart by the reason.
    if (outcome.fault != FrameFault::None) return {{}, NoFrameReason(request, outcome)};
    return {outcome.frame, {}};
}

std::array<bool, CommandRecord::kLevelCount> ParseLevels(const QString& text) {
    std::array<bool, CommandRecord::kLevelCount> levels{};
    static const QRegularExpression flags(QStringLiteral("^[01]{8}$"));
    // Tried before the list, so eight digits of 0 and 1 are flags and not one large level number:
    // 10000000 selects level 1. Fewer digits fall through, and "1" means the same level as a list.
    if (flags.match(text).hasMatch()) {
        for (int i = 0; i < CommandRecord::kLevelCount; ++i)
            levels[i] = text[i] == QLatin1Char('1');
        return levels;
    }
    // An empty list is a valid choice of no level. It has to be caught here, because splitting an
    // empty text gives one empty piece, which the loop would refuse.
    if (text.trimmed().isEmpty()) return levels;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        // Blanks around a level are allowed, but an empty piece, as in "1,,2", is not a number and
        // is refused.
        bool numeric = false;
        const int level = piece.trimmed().toInt(&numeric);
        if (!numeric || level < 1 || level > CommandRecord::kLevelCount) {
            UsageError(QStringLiteral("--levels must be eight flags such as 11100000 or a list of "
                                      "levels 1 to 8 such as 1,2,3, not %1")
                           .arg(Quoted(text)));
        }
        // Levels count from 1 and the array from 0, so "1,2,3" sets the first three entries, the
        // same as 11100000. A level given twice sets the same entry again.
        levels[level - 1] = true;
    }
    return levels;
}

namespace {

// The most of a bad byte an error quotes: enough to know it by, not a flood echoed back.
constexpr qsizetype kQuotedTokenLength = 16;

[[noreturn]] void NotAByte(const QString& option, QString token) {
    // A token of 16 characters is quoted whole; a longer one is cut there and marked with an
    // ellipsis.
    if (token.size() > kQuotedTokenLength) {
        token = token.left(kQuotedTokenLength) + QStringLiteral("\u2026");
    }
    UsageError(QStringLiteral("%1 takes bytes in hexadecimal separated by spaces, such as "
                              "\"30 31 D\"; %2 is not a byte")
                   .arg(Dashed(option), Quoted(token)));
}

// The blanks that part bytes in hex text, the white space of Latin-1.
bool IsHexBlank(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        // This and the next one are Latin-1 blanks outside ASCII. Written as char literals they
        // match whether char is signed or not.
        case '\x85':
        case '\xA0':
            return true;
        default:
            return false;
    }
}

// Hex text read a piece at a time into the bytes it gives: a byte may be split between two
// pieces, and only as much of a token is kept as an error would quote.
class HexTextReader {
  public:
    // Both arguments are kept by reference and have to outlive the reader; the bytes are added to
    // what the caller's string already holds.
    HexTextReader(const QString& option, ByteString& bytes) : option_(option), bytes_(bytes) {}

    void feed(std::string_view text) {
        // The token is kept between calls, so the pieces "3" and "0 D" give 30 at the blank, while
        // D waits for another blank or for finish.
        for (const char c : text) {
            if (IsHexBlank(c)) {
                endToken();
            } else if (token_.size() <= static_cast<std::size_t>(kQuotedTokenLength)) {
                // The test lets in one character more than an error quotes, so NotAByte sees 17
                // and marks the quote as cut. The rest of a long token is dropped, which keeps the
                // memory small.
                token_ += c;
            }
        }
    }
    // The last token may have no blank after it, so without this call its byte would be missing.
    void finish() { endToken(); }

  private:
    void endToken() {
        // Leading blanks and runs of blanks end a token that never began, which is not an error.
        if (token_.empty()) return;
        // Checked before std::stoi, which would throw on other letters and would accept a sign, as
        // in "+5". The cast to unsigned char is needed because isxdigit is undefined for most
        // negative values.
        const bool hexByte =
            token_.size() <= 2 && std::all_of(token_.begin(), token_.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) != 0;
            });
        if (!hexByte) {
            NotAByte(option_,
                     QString::fromLatin1(token_.data(), static_cast<qsizetype>(token_.size())));
        }
        bytes_.push_back(static_cast<char>(std::stoi(token_, nullptr, 16)));
        token_.clear();
    }

    const QString& option_;
    ByteString& bytes_;
    std::string token_;
};

}  // namespace

ByteString ParseHexBytes(const QString& text, const QString& option) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression hexByte(QStringLiteral("^[0-9A-Fa-f]{1,2}$"));
    ByteString bytes;
    // Blanks at either end or in a row leave no empty tokens, and a text of nothing but blanks
    // gives no bytes and no error.
    for (const QString& token : text.split(blanks, Qt::SkipEmptyParts)) {
        if (!hexByte.match(token).hasMatch()) NotAByte(option, token);
        // The pattern above allows one or two hex digits, so the conversion cannot fail and the
        // value is at most 255.
        bytes.push_back(static_cast<char>(token.toUInt(nullptr, 16)));
    }
    return bytes;
}

FrameFormat ReadFrameFormat(const QCommandLineParser& parser) {
    const QString format = ReadChoice(parser, QStringLiteral("format"),
                                      {QStringLiteral("hex"), QStringLiteral("raw"),
                                       QStringLiteral("text"), QStringLiteral("json")});
    if (format == QLatin1String("raw")) return FrameFormat::Raw;
    if (format == QLatin1String("text")) return FrameFormat::Text;
    if (format == QLatin1String("json")) return FrameFormat::Json;
    // What is left after the three tests is hex, since ReadChoice returns nothing outside its
    // list.
    return FrameFormat::Hex;
}

void AddHexAnswerOption(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("hex"),
                      QStringLiteral("The answer in hexadecimal, such as \"30 31 32\", instead "
                                     "of the raw bytes on standard input; --hex - reads the hex "
                                     "text from standard input."),
                      QStringLiteral("bytes")});
}

ByteString ReadAnswer(const QCommandLineParser& parser) {
    const QString option = QStringLiteral("hex");
    if (parser.isSet(option)) {
        const QString hex = parser.value(option);
        if (hex != QLatin1String("-")) return ParseHexBytes(hex, option);
        // Hex text takes two or three times the room of its bytes: only the bytes are held.
        ByteString bytes;
        // Declared before the reader, which writes into it by reference.
        HexTextReader reader(option, bytes);
        ReadStandardInputInPieces([&reader](std::string_view piece) { reader.feed(piece); });
        reader.finish();
        return bytes;
    }
    ByteString raw = ReadStandardInput();  // not const: it is moved out, never copied
    // This only warns: the bytes are returned as they came, since --hex - is what asks for hex
    // reading.
    if (LooksLikeHexText(raw)) {
        WriteWarning(
            QStringLiteral("standard input holds only hex digits and spaces and is read "
                           "as raw bytes; --hex - reads it as hex text"));
    }
    return raw;
}

bool LooksLikeHexText(const ByteString& bytes) {
    // A router's answer may itself be hex digits (Pesa's is), but never bytes of one or two
    // digits set apart by spaces.
    int tokens = 0;
    // Length of the run of digits being read. The condition below counts it up and fails on the
    // third digit, so "3031" is rejected there, while "30 31" makes two tokens and is accepted.
    std::size_t tokenLength = 0;
    for (const char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // A run is counted when a blank ends it, so several blanks in a row count once; the
            // run at the end of the input is counted after the loop.
            if (tokenLength > 0) ++tokens;
            tokenLength = 0;
        } else if (std::isxdigit(static_cast<unsigned char>(c)) && ++tokenLength <= 2) {
        } else {
            return false;
        }
    }
    if (tokenLength > 0) ++tokens;
    // A single token such as "30" is too little to tell hex text from an answer, so two are
    // needed.
    return tokens >= 2;
}

JsonObject DescribeRequest(const FrameRequest& request, JsonObject object) {
    // The object comes in by value: keys the caller has already added stay in front, and the
    // request's keys follow in the order below.
    const CommandRecord& record = request.record;
    std::vector<int> levels;
    for (int level = 1; level <= CommandRecord::kLevelCount; ++level) {
        // The levels are listed by number, not as flags: 11100000 becomes [1,2,3], and no level
        // becomes an empty array.
        if (record.levelSelected(level)) levels.push_back(level);
    }
    object.text("protocol", request.protocol->name)
        .text("op", CommandWord(request.op))
        .number("source", record.sourceNumber())
        .number("destination", record.destinationNumber())
        .numbers("levels", levels)
        .text("source_label", record.sourceLabel())
        .text("destination_label", record.destinationLabel())
        .number("matrix", request.context.matrixNumber);
    return object;
}

}  // namespace kvl::cli
