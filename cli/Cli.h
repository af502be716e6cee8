#pragma once

#include <QString>

#include <cstring>
#include <stdexcept>

#include "SerialError.h"

class QCommandLineParser;

// The command-line companion of the window: it builds, sends, decodes and watches the same
// frames, through the same dispatch table and serial component.
namespace kvl::cli {

// Exit statuses, one per kind of outcome a script may want to tell apart.
enum ExitCode : int {
    kExitOk = 0,
    kExitOutput = 1,   // standard output could not be written
    kExitUsage = 2,    // the command line asks for something that cannot be
    kExitNoFrame = 3,  // no frame, no status record, or no answer
    kExitPort = 4,     // the port cannot be opened or written, or was lost
    // 128 + the signal, as a shell shows a program the signal ended: Ctrl+C (SIGINT) or
    // SIGTERM while the port was opening, before anything was sent.
    kExitInterrupted = 128 + 2,
    kExitTerminated = 128 + 15,
    kExitHungUp = 128 + 1,  // SIGHUP: the terminal or the session closed
};

// The status for a signal that stopped a command before anything was sent.
inline ExitCode ExitCodeForSignal(int signalNumber) {
    return static_cast<ExitCode>(128 + signalNumber);
}

// Every exit status with its causes, as --help lists them.
QString ExitStatusHelp();

// Ends the running command. main prints the message on standard error in one line and exits
// with the code.
class CliFailure : public std::runtime_error {
  public:
    CliFailure(ExitCode code, const QString& message)
        : std::runtime_error(message.toStdString()), code_(code), message_(message) {}
    ExitCode code() const { return code_; }
    const QString& message() const { return message_; }

  private:
    ExitCode code_;
    QString message_;
};

[[noreturn]] inline void UsageError(const QString& why) {
    throw CliFailure(kExitUsage, why);
}

// A read of standard input failed (a folder given as input, a device unplugged): never the end
// of the input, which would make what was not read look like nothing at all.
[[noreturn]] inline void StandardInputFailed(int error) {
    UsageError(QStringLiteral("standard input cannot be read: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(error))));
}

// The exit status of a serial fault: a settings text the port cannot take is a usage error,
// everything else a port failure. main turns an uncaught SerialError into its status.
inline ExitCode ExitCodeFor(SerialFault fault) {
    const bool usage = fault == SerialFault::Settings || fault == SerialFault::Address;
    return usage ? kExitUsage : kExitPort;
}

// One subcommand: its options, and what it does with them.
struct Subcommand {
    const char* name;
    const char* summary;
    void (*addOptions)(QCommandLineParser& parser);
    int (*run)(const QCommandLineParser& parser);
    // Refuses the options given more often than the command takes them; unset: each once.
    void (*rejectRepeats)(const QCommandLineParser& parser) = nullptr;
};

// protocols, frame, decode (FrameCommands.cpp)
void AddProtocolsOptions(QCommandLineParser& parser);
int RunProtocols(const QCommandLineParser& parser);
void AddFrameCommandOptions(QCommandLineParser& parser);
int RunFrame(const QCommandLineParser& parser);
void AddDecodeOptions(QCommandLineParser& parser);
int RunDecode(const QCommandLineParser& parser);

// ports (PortsCommand.cpp)
void AddPortsOptions(QCommandLineParser& parser);
int RunPorts(const QCommandLineParser& parser);

// send, monitor (PortCommands.cpp)
void AddSendOptions(QCommandLineParser& parser);
int RunSend(const QCommandLineParser& parser);
void AddMonitorOptions(QCommandLineParser& parser);
int RunMonitor(const QCommandLineParser& parser);

// read, simulate (RouterCommands.cpp)
void AddReadOptions(QCommandLineParser& parser);
int RunRead(const QCommandLineParser& parser);
void AddSimulateOptions(QCommandLineParser& parser);
int RunSimulate(const QCommandLineParser& parser);
void RejectRepeatedSimulateOptions(const QCommandLineParser& parser);

// tap (TapCommand.cpp): --device once for each side, every other option once.
void AddTapOptions(QCommandLineParser& parser);
void RejectRepeatedTapOptions(const QCommandLineParser& parser);
int RunTap(const QCommandLineParser& parser);

// crosspoint-test (CrosspointTestCommand.cpp)
void AddCrosspointTestOptions(QCommandLineParser& parser);
int RunCrosspointTest(const QCommandLineParser& parser);

// identify (IdentifyCommand.cpp)
void AddIdentifyOptions(QCommandLineParser& parser);
int RunIdentify(const QCommandLineParser& parser);

}  // namespace kvl::cli
