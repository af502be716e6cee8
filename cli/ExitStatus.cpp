/*
 * Builds the exit status section of the help text from one table that pairs each exit code with
 * the situations that lead to it. ExitStatusHelp walks the table in its written order, lets
 * Wrapped break each entry into indented lines, then puts the code where the first line's indent
 * was. The width of that indent is therefore shared knowledge: the five spaces handed to Wrapped,
 * the five characters cut off again and the padding of the code have to agree. Nothing is kept
 * between calls.
 */
#include <QStringList>

#include "Cli.h"

namespace kvl::cli {

namespace {

// One row of the help table. The order of the rows is the order in which the help prints them.
struct ExitStatusCauses {
    ExitCode code;
    // One run of words parted by spaces and without a closing full stop, which ExitStatusHelp
    // adds. A line break inside would stay within a word and upset the wrapping, since only spaces
    // are split on.
    const char* causes;
};

// What a script can conclude from each status; README and the man page say the same.
constexpr ExitStatusCauses kExitStatuses[] = {
    {kExitOk,
     "done (monitor, tap and simulate also when stopped by Ctrl+C or SIGTERM, send --read-ms when "
     "stopped so after an answer came)"},
    {kExitOutput,
     "standard output could not be written (a full disk, a closed file); monitor, tap, read "
     "and simulate stop then. A pipe whose reader has gone (monitor | head) ends the program "
     "quietly instead, as Unix tools do: the shell shows 141"},
    {kExitUsage,
     "usage error: an unknown command or option, an option given twice, a value out of range "
     "or not one of its choices, decode without --protocol, read or simulate without "
     "--protocol or with one that has no codec, line settings that are malformed or that the "
     "platform cannot do (1.5 stop bits on Linux), a malformed network address, more than one "
     "or none of --port, --device and --port-name, a --port-name the ports file does not hold "
     "(simulate: --device and --pty), more than 64 MiB on standard input for decode or read "
     "--hex -, send --hex with bytes that are not hex, none or more than 64 KiB, --gap-ms "
     "without --capture, a --capture file that cannot be read or is not a pcap or pcapng "
     "capture, --tcp-port without --capture, a standard input that cannot be read (identify, "
     "--batch); tap with --device given once or more than twice, "
     "the same port for both sides, or --names not two different names"},
    {kExitNoFrame,
     "nothing to show: the command gives no frame with this protocol or with no level "
     "selected, or a number does not fit the frame (frame, send: nothing is sent); the "
     "protocol has no decoder, or the answer is empty or shorter than its layout (decode, "
     "which prints the grid all the same and says on standard error how many bytes the layout "
     "needs); nothing came back within send --read-ms, or before Ctrl+C or SIGTERM ended its "
     "wait (the frame was sent, and standard error says so); a frame read was damaged, or "
     "bytes belonged to no frame (read); no protocol reads the bytes (identify, read "
     "--protocol auto); a --capture file cut short (the rows before the cut are printed); a "
     "crosspoint failed or could not be verified, or the restore did not put a source back "
     "(crosspoint-test)"},
    {kExitPort,
     "the port: it cannot be opened (no such device, not a serial port, in use by another "
     "program, a lock file in the way, permission denied, a setting the device refuses; a "
     "device server that refuses the connection, the link or a setting, or does not answer "
     "within 5 s; no pseudo-terminal for simulate --pty), it refused the "
     "frame or did not take it within 5 s, or it was lost while open (the adapter unplugged, "
     "the device server closed the link or went silent) during monitor, tap (which names the "
     "side), send --read-ms or simulate; or the --capture file or the crosspoint-test --report "
     "file cannot be created (the report: or written at the end, when the one there before "
     "stays as it was); crosspoint-test ends so when the port fails during the test"},
    {kExitInterrupted,
     "Ctrl+C (SIGINT) while the port was still opening (send, monitor; tap: either side): the "
     "open is abandoned and nothing was sent; send: also while the frame still went out (a long "
     "--hex burst at the line's pace), whose rest is then not sent; send --batch: Ctrl+C stopped "
     "the batch, also "
     "while it waited for its next line (the lines before it were sent and printed); "
     "crosspoint-test: Ctrl+C stopped the test, and the sources it had taken were put back (a "
     "second Ctrl+C abandons the restore, and standard "
     "error names each level not put back)"},
    {kExitTerminated, "the same for SIGTERM"},
    {kExitHungUp,
     "the same for a hangup (SIGHUP: the terminal or the ssh session closed), which stops every "
     "command as SIGTERM does (crosspoint-test puts the sources back, monitor, tap and simulate "
     "end with 0 and their captures whole); under nohup it is ignored"},
};

// The words of `text` in lines of at most `width` characters, each after `indent`.
QString Wrapped(const QString& text, int width, const QString& indent) {
    QString wrapped;
    QString line;
    // Empty parts are skipped, so a doubled space where two literals join leaves no gap in the
    // output.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the space before the word. With a width of 72, a line of 66 takes a word of 5
        // (66 + 1 + 5 = 72), while a word of 6 starts a new line. A word longer than the width
        // stands uncut on its own line, as an empty line accepts whatever comes.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            wrapped += indent + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The last line is still pending when the words run out. Empty text gives no line at all.
    if (!line.isEmpty()) wrapped += indent + line + QLatin1Char('\n');
    return wrapped;
}

}  // namespace

QString ExitStatusHelp() {
    // Counts the text without its indent, so a full line reaches column 77.
    constexpr int kWidth = 72;
    QString text = QStringLiteral("Exit status:\n");
    for (const ExitStatusCauses& status : kExitStatuses) {
        const QString wrapped = Wrapped(QLatin1String(status.causes) + QLatin1Char('.'), kWidth,
                                        QStringLiteral("     "));
        // The status in place of the first line's indent: "  4  the port", "  130 Ctrl+C".
        text += QStringLiteral("  %1 ").arg(status.code, -2) + wrapped.mid(5);
    }
    return text;
}

}  // namespace kvl::cli
