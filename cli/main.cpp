// kvlrtr-cli: build, send, decode and watch router frames from a shell, with the exact frames
// the window sends.
#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>

#include "Cli.h"
#include "Options.h"
#include "Output.h"
#include "PortOptions.h"
#include "StandardStreams.h"

namespace kvl::cli {

namespace {

// Turns the command line into one subcommand's run and its result into the process's exit status.
// main decides whether an application object is needed, then calls Run, whose parser reads only
// what stands before the command word; RunSubcommand reads the rest with a second parser filled by
// that command's row of this table. The same rows give the lookup, the command list in the help
// and the wording of usage errors, so a new row reaches all of them. A row's optional last entry
// replaces the standard check for repeated options. Failures travel up as CliFailure or
// SerialError, and main alone turns them into a message and a status.
const Subcommand kSubcommands[] = {
    {"protocols", "List the protocols, their names and the commands that give a frame.",
     AddProtocolsOptions, RunProtocols},
    {"frame", "Print the frame of one command.", AddFrameCommandOptions, RunFrame},
    {"decode", "Decode a router's answer (raw bytes on standard input, or --hex).",
     AddDecodeOptions, RunDecode},
    {"send",
     "Send the frame of one command (or DLE ACK, or bytes in hex, or with --batch a command a "
     "line from standard input) to a serial port; optionally read the answer.",
     AddSendOptions, RunSend},
    {"monitor", "Print what arrives on a serial port, as it arrives.", AddMonitorOptions,
     RunMonitor},
    {"tap",
     "Listen in on the line between a controller and a router, or stand in it (--bridge): "
     "both directions on one timeline, read frame by frame.",
     AddTapOptions, RunTap, RejectRepeatedTapOptions},
    {"read", "Read frames back: one line per frame found in raw bytes on standard input.",
     AddReadOptions, RunRead},
    {"identify",
     "Name the protocol that reads the bytes best: the ranking of every protocol's reader.",
     AddIdentifyOptions, RunIdentify},
    {"simulate", "Run a simulated router on a serial device or a new pseudo-terminal.",
     AddSimulateOptions, RunSimulate, RejectRepeatedSimulateOptions},
    {"crosspoint-test",
     "Take every source to every destination on the levels given and check each take where "
     "the protocol answers (Pesa, Pro-Bell); it switches a live router, so it needs --yes.",
     AddCrosspointTestOptions, RunCrosspointTest},
    {"ports",
     "List the serial devices present and the ports of the ports file, as the "
     "window's port list shows them.",
     AddPortsOptions, RunPorts},
};

// The match is exact and case-sensitive, so "Tap" finds nothing. The pointer leads into the static
// table and stays valid; null means no such command, which Run reports as a usage error.
const Subcommand* FindSubcommand(const QString& name) {
    for (const Subcommand& command : kSubcommands) {
        if (name == QLatin1String(command.name)) return &command;
    }
    return nullptr;
}

// "protocols, frame, ... or ports", the commands in the order --help lists them.
QString CommandNames() {
    QStringList names;
    for (const Subcommand& command : kSubcommands) names << QLatin1String(command.name);
    return OneOf(names);
}

QString Overview() {
    QString text = QStringLiteral(
        "Builds, sends, decodes and watches router frames, with the exact frames the window "
        "sends.\n\nCommands:\n");
    // The summaries line up two columns past the longest name.
    int width = 0;
    // The longest name, crosspoint-test, has 15 characters, so width becomes 17 and "tap" is
    // followed by 14 spaces. The negative field width passed to arg() below is what aligns the
    // names left.
    for (const Subcommand& command : kSubcommands) {
        width = std::max(width, static_cast<int>(std::strlen(command.name)) + 2);
    }
    for (const Subcommand& command : kSubcommands) {
        text += QStringLiteral("  %1%2\n")
                    .arg(QLatin1String(command.name), -width)
                    .arg(QLatin1String(command.summary));
    }
    // The exceptions to "at most once" are written by hand: they have to agree with the rows that
    // bring their own repeat check, simulate and tap.
    text += QStringLiteral(
        "\nkvlrtr-cli COMMAND --help shows the options of a command. Enumerated values (--op, "
        "--format,\n--protocol, the parity of --settings) may be given in any case; every "
        "option at most once,\nsave simulate's --fault, which adds a fault each time, and tap's "
        "--device, once for\neach side.\n--format "
        "json prints one JSON object per line; each command's "
        "--help names its keys.");
    return text;
}

// Shared by both parsers, which test it themselves: parse(), unlike process(), neither shows help
// nor exits.
const QCommandLineOption kHelp({QStringLiteral("h"), QStringLiteral("help")},
                               QStringLiteral("Show this help."));

// Qt's help text with a usage line that names the command rather than the program's path,
// and the exit statuses after the options.
void WriteHelp(const QCommandLineParser& parser, const QString& usage) {
    // The first line of Qt's text is its own usage line. Everything from the first line break on
    // is kept, so the break that ends the new usage line comes from Qt's text.
    const QString text = parser.helpText();
    WriteBytes((QStringLiteral("Usage: ") + usage + text.mid(text.indexOf(QLatin1Char('\n'))) +
                QLatin1Char('\n') + ExitStatusHelp())
                   .toStdString());
}

// The order of the checks matters: an unknown option fails first, then --help wins over repeated
// options and stray words, and the command runs only when all have passed.
int RunSubcommand(const Subcommand& command, const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QLatin1String(command.summary));
    parser.addOption(kHelp);
    command.addOptions(parser);
    QStringList args = arguments;
    // parse() skips the first entry as the program's name. Run has already cut off the command
    // word, so without this "tap --bridge" would lose --bridge.
    args.prepend(QStringLiteral("kvlrtr-cli"));
    if (!parser.parse(args)) {
        UsageError(QStringLiteral("%1 See kvlrtr-cli %2 --help.")
                       .arg(parser.errorText(), QLatin1String(command.name)));
    }
    if (parser.isSet(kHelp)) {
        WriteHelp(parser, QStringLiteral("kvlrtr-cli %1 [options]").arg(command.name));
        return kExitOk;
    }
    (command.rejectRepeats ? command.rejectRepeats : RejectRepeatedOptions)(parser);
    if (!parser.positionalArguments().isEmpty()) {
        // The two-argument arg() fills all places in one pass, so a "%1" typed by the user is
        // printed as it stands.
        UsageError(
            QStringLiteral("%1 takes options only, not %2. See kvlrtr-cli %1 --help.")
                .arg(QLatin1String(command.name), Quoted(parser.positionalArguments().first())));
    }
    return command.run(parser);
}

int Run(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(Overview());
    parser.addOption(kHelp);
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version."));
    parser.addOption(version);
    parser.addPositionalArgument(QStringLiteral("command"), CommandNames() + QLatin1Char('.'),
                                 QStringLiteral("COMMAND [options]"));
    // Leaves everything after the command word unparsed: in "tap --help" the option reaches tap's
    // parser instead of showing the general help, and --bridge is not refused here as unknown.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parser.parse(arguments)) {
        UsageError(parser.errorText() + QStringLiteral(" See kvlrtr-cli --help."));
    }
    if (parser.isSet(kHelp)) {
        WriteHelp(parser, QStringLiteral("kvlrtr-cli COMMAND [options]"));
        return kExitOk;
    }
    if (parser.isSet(version)) {
        WriteLine(QStringLiteral("kvlrtr-cli %1").arg(QCoreApplication::applicationVersion()));
        return kExitOk;
    }
    const QStringList positional = parser.positionalArguments();
    // Also reached when the line is empty or holds nothing but the program's name.
    if (positional.isEmpty()) {
        UsageError(
            QStringLiteral("no command given: use %1. See kvlrtr-cli --help.").arg(CommandNames()));
    }
    const Subcommand* command = FindSubcommand(positional.first());
    if (!command) {
        UsageError(QStringLiteral("unknown command %1: use %2. See kvlrtr-cli --help.")
                       .arg(Quoted(positional.first()), CommandNames()));
    }
    // The dereference relies on UsageError not returning when the lookup gave null.
    return RunSubcommand(*command, positional.mid(1));
}

}  // namespace

}  // namespace kvl::cli

namespace {

// send and monitor run an event loop over the serial port; the commands that only print need no
// application object, whose set-up is most of what a short call costs a script's loop.
bool NeedsEventLoop(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;  // -h or -v before the command
        // A command absent from this list, a mistyped one included, gets the application object.
        // Add a name only if its run works without an event loop.
        for (const char* printing : {"protocols", "frame", "decode", "identify"}) {
            if (std::strcmp(argv[i], printing) == 0) return false;
        }
        return true;
    }
    // No command word at all: Run only prints help, the version or a usage error.
    return false;
}

// The arguments as QCoreApplication::arguments() gives them.
QStringList Arguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

}  // namespace

int main(int argc, char* argv[]) {
    kvl::HoldClosedStandardStreams();
    // Declared outside the try block so that it outlives whatever Run creates, such as tap's event
    // loop and timer.
    std::optional<QCoreApplication> app;
    if (NeedsEventLoop(argc, argv)) app.emplace(argc, argv);
    // These setters are static and work without an application object; --version reads the value
    // back.
    QCoreApplication::setApplicationName(QStringLiteral("kvlrtr-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KVL_VERSION));
    kvl::cli::UseBinaryStreams();
#ifdef SIGPIPE
    // A reader that goes away (monitor | head) shows as a failed write, so that the port
    // closes and its lock file goes; the program then ends by SIGPIPE, quietly, as any Unix
    // tool does, even when the parent left SIGPIPE ignored.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    int status = kvl::cli::kExitOk;
    // By the time a handler runs, the command's local objects have been destroyed, so a tap is
    // gone before its error is printed.
    try {
        status = kvl::cli::Run(app ? QCoreApplication::arguments() : Arguments(argc, argv));
    } catch (const kvl::cli::CliFailure& failure) {
        kvl::cli::WriteError(failure.message());
        status = failure.code();
    } catch (const kvl::SerialError& error) {
        kvl::cli::WriteError(error.description());
        status = kvl::cli::ExitCodeFor(error.kind());
    }
#ifdef SIGPIPE
    if (kvl::cli::StandardOutputReaderGone()) {
        // The default action has to be back before the raise, as the signal is ignored until then.
        // A shell then reports 141, 128 plus signal 13, whatever status Run gave.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
#endif
    // Replaces even a successful status: a command whose output could not be written has not
    // succeeded.
    if (kvl::cli::StandardOutputFailed()) {
        kvl::cli::WriteError(kvl::cli::StandardOutputFailure());
        return kvl::cli::kExitOutput;
    }
    return status;
}
