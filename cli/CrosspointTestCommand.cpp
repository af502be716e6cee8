// crosspoint-test: every source to every destination on every level asked for, each take
// checked where the protocol answers, on a live router.
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSaveFile>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "Cli.h"
#include "CrosspointReport.h"
#include "CrosspointRun.h"
#include "CrosspointTest.h"
#include "FrameDescription.h"
#include "Json.h"
#include "Options.h"
#include "Output.h"
#include "PortOptions.h"
#include "SerialComm.h"
#include "SignalWatch.h"
#include "UserFile.h"

namespace kvl::cli {

namespace {

constexpr int kLongestIntervalMs = 60'000;
constexpr int kLongestAnswerMs = 60'000;
// How often the progress line is drawn on a terminal, and written as a line elsewhere.
constexpr int kLiveRedrawMs = 100;
constexpr int kPlainLineMs = 1000;
// The longest wait for the last frames to leave before the port closes; shorter for an
// operator who abandoned the restore and wants out.
constexpr int kDrainMs = 5000;
constexpr int kAbandonedDrainMs = 1000;

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<int> ReadNumbers(const QCommandLineParser& parser, const QString& option, int low,
                             int high, const QString& example) {
    if (parser.value(option).isEmpty()) {
        UsageError(QStringLiteral("--%1 is required, such as --%1 %2").arg(option, example));
    }
    std::string why;
    const auto numbers = ParseNumberList(parser.value(option).toStdString(), low, high, &why);
    if (!numbers) UsageError(QStringLiteral("--%1: %2").arg(option, Text(why)));
    return *numbers;
}

// The report file, made before anything goes on the line and written whole at the end: a
// report that cannot be written ends the command before the router is touched, and a run cut
// short leaves no half-written file.
class ReportFile {
  public:
    explicit ReportFile(const QCommandLineParser& parser) {
        if (!parser.isSet(QStringLiteral("report"))) return;
        const QString path = parser.value(QStringLiteral("report"));
        const auto format = ReportFormatOf(path.toStdString());
        if (!format) {
            UsageError(QStringLiteral("--report %1: name a file ending in .xml (JUnit XML), .csv "
                                      "or .json")
                           .arg(Quoted(path)));
        }
        format_ = *format;
        const UserFile::Examined examined = UserFile::Examine(path);
        if (examined.kind == UserFile::Kind::Other) {
            UsageError(QStringLiteral("--report %1 is %2; give the name of a file")
                           .arg(Quoted(path), examined.what));
        }
        file_ = std::make_unique<QSaveFile>(path);
        // Unbuffered: a write that the disk cuts short says so, and the report is then not
        // put in the place of the one there before.
        if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            throw CliFailure(kExitPort, QStringLiteral("the report %1 cannot be written: %2")
                                            .arg(Quoted(path), file_->errorString()));
        }
    }

    // Writes the report; false, having said why, when it could not be. The file there before,
    // if any, then stays as it was.
    bool write(const CrosspointTest& test, const ReportHead& head) {
        if (!file_) return true;
        const std::string report = CrosspointReport(format_, test, head);
        const qint64 size = static_cast<qint64>(report.size());
        const qint64 taken = file_->write(report.data(), size);
        if (taken == size && file_->commit()) return true;
        const QString why = file_->error() != QFileDevice::NoError
                                ? file_->errorString()
                                : QStringLiteral(
                                      "the disk took %1 of its %2 bytes (full, or a "
                                      "file size limit)")
                                      .arg(std::max<qint64>(taken, 0))
                                      .arg(size);
        WriteError(QStringLiteral("the report %1 could not be written: %2")
                       .arg(Quoted(file_->fileName()), why));
        return false;
    }

  private:
    std::unique_ptr<QSaveFile> file_;
    ReportFormat format_ = ReportFormat::Json;
};

// The progress on standard error: one line redrawn in place on a terminal, a plain line now
// and then otherwise. Each failure goes to standard output as it is found.
class Progress {
  public:
    explicit Progress(const CrosspointRun& run) : run_(run), live_(::isatty(STDERR_FILENO)) {
        sinceDrawn_.start();
    }

    void update(bool last = false) {
        const CrosspointTest& test = run_.test();
        for (; printed_ < test.outcomes().size(); ++printed_) {
            const CrosspointOutcome& outcome = test.outcomes()[printed_];
            if (outcome.result != CrosspointResult::Failed) continue;
            clear();
            WriteLine(QStringLiteral("failed: destination %1, level %2, source %3: expected %4, "
                                     "reported %5")
                          .arg(outcome.destination)
                          .arg(outcome.level)
                          .arg(outcome.source)
                          .arg(Text(outcome.expected), Text(outcome.reported)));
            drawn_ = false;
        }
        const int every = live_ ? kLiveRedrawMs : kPlainLineMs;
        if (!last && drawn_ && sinceDrawn_.elapsed() < every) return;
        if (last && !live_) return;
        sinceDrawn_.restart();
        drawn_ = true;
        const QString line = this->line();
        if (live_) {
            WriteBytes(("\r" + line + "\033[K").toStdString());
            shown_ = true;
        } else {
            WriteNotice(line);
        }
    }

    // A line of its own between redraws of the live line.
    void say(const QString& line) {
        clear();
        WriteNotice(line);
        drawn_ = false;
    }

    // Ends the live line, so that what follows starts on a line of its own.
    void finish() {
        update(true);
        if (shown_) WriteBytes("\n");
        shown_ = false;
    }

  private:
    QString line() const {
        const CrosspointTest& test = run_.test();
        const CrosspointCounts& counts = test.counts();
        const std::size_t total = test.plan().entryCount();
        const auto percent = total ? counts.done() * 100 / total : 100;
        QString text = QStringLiteral("%1 of %2 (%3%): %4 passed, %5 failed, %6 not verifiable")
                           .arg(counts.done())
                           .arg(total)
                           .arg(percent)
                           .arg(counts.passed)
                           .arg(counts.failed)
                           .arg(counts.notVerifiable);
        return text + QStringLiteral("; ") + Text(test.position());
    }
    void clear() {
        if (shown_) WriteBytes("\r\033[K");
        shown_ = false;
    }

    const CrosspointRun& run_;
    const bool live_;
    QElapsedTimer sinceDrawn_;
    std::size_t printed_ = 0;
    bool drawn_ = false;
    bool shown_ = false;  // the live line is on the terminal
};

}  // namespace

void AddCrosspointTestOptions(QCommandLineParser& parser) {
    AddPortOptions(parser);
    parser.addOptions({
        {QStringLiteral("protocol"),
         QStringLiteral("The router's protocol by id 1 to 18 or short name (required, unless "
                        "--port-name names a router). pesa-4 and pesa-6: each take is checked "
                        "by a status query, which must report the source on every level taken; "
                        "each destination's sources are read first, put back at the end or on "
                        "Ctrl+C, and checked by one more status query (a level not back is a "
                        "failure); a second Ctrl+C leaves the restore at once and names each "
                        "level not put back. pro-bell: a take frame a level, each checked by the "
                        "router's DLE ACK (DLE NAK or silence fails). Every other protocol: the "
                        "takes are sent and counted as not verifiable, never as passed."),
         QStringLiteral("name")},
        {QStringLiteral("destinations"),
         QStringLiteral("The destinations to test: numbers and ranges such as 1-64 or "
                        "1,3,10-12 (1 to 1024)."),
         QStringLiteral("list")},
        {QStringLiteral("sources"),
         QStringLiteral("The sources to take to each destination, as --destinations."),
         QStringLiteral("list")},
        {QStringLiteral("levels"),
         QStringLiteral("The levels, such as 1,2 or 1-4 (1 to 8; Pesa has 4 or 6). Default: 1."),
         QStringLiteral("list"), QStringLiteral("1")},
        {QStringLiteral("interval-ms"),
         QStringLiteral("The least time from one take to the next, for a router that needs time "
                        "to switch (default 100; 0: as fast as the answers come)."),
         QStringLiteral("ms"), QStringLiteral("100")},
        {QStringLiteral("timeout-ms"),
         QStringLiteral("How long to wait for each answer before the crosspoint fails (default "
                        "1000)."),
         QStringLiteral("ms"), QStringLiteral("1000")},
        {QStringLiteral("report"),
         QStringLiteral(
             "Write a report to this file, one entry per crosspoint and level "
             "(destination, level, source, result \"passed\", \"failed\" or \"not "
             "verifiable\", and for a failure expected and reported): JUnit XML for "
             "a name ending in .xml, CSV for .csv, JSON for .json. Written at the "
             "end, also when Ctrl+C stopped the test; one that cannot be written then leaves "
             "the file there before as it was, and the exit status is 4."),
         QStringLiteral("file")},
        {QStringLiteral("yes"),
         QStringLiteral("Go ahead: the test switches every crosspoint it tests on the live "
                        "router. Without it nothing is sent.")},
    });
}

int RunCrosspointTest(const QCommandLineParser& parser) {
    const bool named = NamedPortProtocol(parser) != nullptr;
    if (!parser.isSet(QStringLiteral("protocol")) && !named) {
        UsageError(
            QStringLiteral("--protocol is required: the router's protocol, such as "
                           "pesa-6 or pro-bell"));
    }
    const ProtocolInfo& protocol = ReadProtocol(parser);
    CrosspointPlan plan;
    plan.protocol = protocol.id;
    plan.destinations = ReadNumbers(parser, QStringLiteral("destinations"), 1, kHighestNumber,
                                    QStringLiteral("1-64"));
    plan.sources =
        ReadNumbers(parser, QStringLiteral("sources"), 1, kHighestNumber, QStringLiteral("1-64"));
    plan.levels =
        ReadNumbers(parser, QStringLiteral("levels"), 1, kFrameLevelCount, QStringLiteral("1,2"));
    plan.answerTimeoutMs = ReadNumber(parser, QStringLiteral("timeout-ms"), 1, kLongestAnswerMs);
    const int intervalMs = ReadNumber(parser, QStringLiteral("interval-ms"), 0, kLongestIntervalMs);
    if (const std::string fault = PlanFault(plan); !fault.empty()) UsageError(Text(fault));

    SerialComm comm;
    SetUpPort(parser, comm);
    const std::size_t entries = plan.entryCount();
    if (!parser.isSet(QStringLiteral("yes"))) {
        UsageError(QStringLiteral("crosspoint-test switches the live router on %1: %2 would "
                                  "be taken; give --yes to go ahead")
                       .arg(comm.portName(), Text(CrosspointCountText(plan))));
    }
    ReportFile report(parser);

    const bool restores = CheckOf(protocol.id) == CrosspointCheck::StatusQuery;
    QEventLoop loop;
    CrosspointRun* running = nullptr;
    Progress* shown = nullptr;
    // The first signal stops the test and puts the sources back; a second one leaves at once,
    // for a restore that hangs on a router gone silent.
    const SignalWatch interrupted(
        [&] {
            if (!running) {
                loop.quit();
                return;
            }
            running->stop();
            if (restores && shown && running->running()) {
                shown->say(
                    QStringLiteral("Stopping: the sources are put back; Ctrl+C again "
                                   "leaves them as they are."));
            }
        },
        [&] {
            if (running) running->abandon();
        });
    OpenWatched(comm, loop, interrupted);
    const QString caption = Text(protocol.caption);
    WriteNotice(QStringLiteral("Crosspoint test of %1 on %2: %3%4.")
                    .arg(caption, comm.portWithSettings(), Text(CrosspointCountText(plan)))
                    .arg(restores ? QStringLiteral("; Ctrl+C stops it and puts the sources back")
                                  : QString()));

    const std::string started = IsoTimeNow();
    QElapsedTimer clock;
    clock.start();
    CrosspointRun run(comm, plan);
    run.setIntervalMs(intervalMs);
    Progress progress(run);
    QObject::connect(&run, &CrosspointRun::progressed, &loop, [&] { progress.update(); });
    QObject::connect(&run, &CrosspointRun::finished, &loop, &QEventLoop::quit);
    running = &run;
    shown = &progress;
    run.start();
    loop.exec();
    running = nullptr;
    shown = nullptr;
    progress.finish();

    const CrosspointTest& test = run.test();
    // The takes that put the sources back may still wait in the port's buffer: they go out
    // before the port closes.
    const int drainMs = test.abandoned() ? kAbandonedDrainMs : kDrainMs;
    if (comm.isOpen() && !comm.waitUntilSent(drainMs)) {
        WriteWarning(QStringLiteral("%1 did not take the last frames within %2 ms; the sources "
                                    "may not all be back")
                         .arg(comm.capitalizedPortName())
                         .arg(drainMs));
    }
    const bool reported =
        report.write(test, {std::string(protocol.name), comm.device().toStdString(), started,
                            static_cast<double>(clock.elapsed()) / 1000.0});
    comm.setIsOpen(false);
    for (const std::string& note : test.notes()) WriteWarning(Text(note));

    const CrosspointCounts& counts = test.counts();
    const QString tally = QStringLiteral("%1 passed, %2 failed, %3 not verifiable")
                              .arg(counts.passed)
                              .arg(counts.failed)
                              .arg(counts.notVerifiable);
    if (!run.failure().isEmpty()) {
        WriteNotice(QStringLiteral("Crosspoint test ended after %1 of %2: %3.")
                        .arg(counts.done())
                        .arg(entries)
                        .arg(tally));
        throw SerialError(SerialFault::LineLost, run.failure());
    }
    // What the restore left, in a word; each level not back is a warning above.
    const std::size_t notBack = test.restoreShortfalls().size();
    const QString restored =
        !restores ? QString()
        : notBack ? QStringLiteral("; %1 not known to be back as found (listed above)")
                        .arg(Text(Plural(notBack, "level", "levels")))
                  : QStringLiteral("; the sources taken were put back");
    const int signalNumber = interrupted.caught();
    if (test.stopped() || signalNumber) {
        WriteNotice(
            QStringLiteral("Crosspoint test %1 after %2 of %3: %4%5.")
                .arg(test.abandoned() ? QStringLiteral("abandoned") : QStringLiteral("stopped"))
                .arg(counts.done())
                .arg(entries)
                .arg(tally, restored));
        return ExitCodeForSignal(signalNumber ? signalNumber : 2);
    }
    WriteNotice(QStringLiteral("Crosspoint test done: %1 of %2 in %3 s: %4%5.")
                    .arg(counts.done())
                    .arg(entries)
                    .arg(static_cast<double>(clock.elapsed()) / 1000.0, 0, 'f', 1)
                    .arg(tally, notBack ? restored : QString()));
    // A report asked for and not written fails the run: a script would read the one before.
    if (!reported) return kExitPort;
    // A source not put back is a fault of the run as a crosspoint that failed is.
    return counts.passed == entries && !test.restoreFailed() ? kExitOk : kExitNoFrame;
}

}  // namespace kvl::cli
