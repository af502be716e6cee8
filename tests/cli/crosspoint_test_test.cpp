// crosspoint-test as an engineer runs it: the companion against `simulate --pty` for a protocol
// whose router reports its state (Pesa), one that acknowledges (Pro-Bell) and one that says
// nothing; its reports read back, the sources it found put back, and no frame without --yes.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "Pesa.h"

namespace kvl::test {
namespace {

using Args = std::vector<std::string>;

// A router as `simulate --pty` runs it: its device, and each frame it heard on a line.
class Simulated {
  public:
    explicit Simulated(const std::string& protocol)
        : process_({"simulate", "--protocol", protocol, "--pty"}),
          device_(SimulatedDevice(process_)) {}
    ~Simulated() {
        process_.sendSignal(SIGTERM);
        process_.finish();
    }
    const std::string& device() const { return device_; }
    // Waits until the router has heard this many frames that switched something.
    bool heardTakes(std::size_t count) { return heard("took source", count); }
    // Waits until the router's account of what it heard holds `text` this many times.
    bool heard(const std::string& text, std::size_t count) {
        return process_.waitForOutput(
            [&](const std::string& out) {
                std::size_t found = 0;
                for (std::size_t at = out.find(text); at != std::string::npos;
                     at = out.find(text, at + 1)) {
                    ++found;
                }
                return found >= count;
            },
            20000);
    }
    void sendSignal(int signalNumber) { process_.sendSignal(signalNumber); }
    CliResult finish() { return process_.finish(); }

  private:
    CliProcess process_;
    const std::string device_;
};

Args TestArgs(const std::string& device, const std::string& protocol,
              const std::string& destinations, const std::string& sources,
              const std::string& levels) {
    return {"crosspoint-test",
            "--device",
            device,
            "--protocol",
            protocol,
            "--destinations",
            destinations,
            "--sources",
            sources,
            "--levels",
            levels,
            "--interval-ms",
            "0",
            "--timeout-ms",
            "2000"};
}

// The router's status answer for a destination, as a Query gets it.
std::string Status(const std::string& device, const std::string& protocol, int destination) {
    const CliResult query = RunCli({"send", "--device", device, "--protocol", protocol, "--op",
                                    "query", "--destination", std::to_string(destination),
                                    "--read-ms", "10000", "--format", "raw"});
    EXPECT_EQ(query.exitCode, 0) << query.err;
    return query.out;
}

void Take(const std::string& device, const std::string& protocol, int source, int destination,
          const std::string& levels) {
    const CliResult take = RunCli({"send", "--device", device, "--protocol", protocol, "--source",
                                   std::to_string(source), "--destination",
                                   std::to_string(destination), "--levels", levels});
    ASSERT_EQ(take.exitCode, 0) << take.err;
}

std::string ReadFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll().toStdString();
}

QJsonObject ReadJson(const QString& path) {
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(path)), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

TEST(CliCrosspointTest, PesaPassesEveryLevelAndPutsTheSourcesBack) {
    Simulated router("pesa-6");
    Take(router.device(), "pesa-6", 9, 2, "1,2,3");
    Take(router.device(), "pesa-6", 40, 3, "2");
    QTemporaryDir dir;
    const QString report = dir.filePath("run.json");
    const CliResult run = RunCli(With(TestArgs(router.device(), "pesa-6", "1-3", "1-4", "1,2"),
                                      {"--report", report.toStdString(), "--yes"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("24 passed, 0 failed, 0 not verifiable"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "no failure to list";

    const QJsonObject json = ReadJson(report);
    EXPECT_EQ(json["protocol"].toString(), "pesa-6");
    EXPECT_EQ(json["port"].toString().toStdString(), router.device());
    EXPECT_FALSE(json["stopped"].toBool());
    const QJsonArray results = json["results"].toArray();
    ASSERT_EQ(results.size(), 3 * 4 * 2);
    for (const QJsonValue& entry : results) {
        EXPECT_EQ(entry["result"].toString(), "passed");
        EXPECT_FALSE(entry.toObject().contains("expected"));
    }
    EXPECT_EQ(results[0]["destination"].toInt(), 1);
    EXPECT_EQ(results[0]["level"].toInt(), 1);
    EXPECT_EQ(results[0]["source"].toInt(), 1);
    EXPECT_EQ(results[23]["destination"].toInt(), 3);
    EXPECT_EQ(results[23]["level"].toInt(), 2);
    EXPECT_EQ(results[23]["source"].toInt(), 4);

    // Level 3 was not tested; levels 1 and 2 are as the test found them. Destination 3 had no
    // source on level 1: the note says it stays at the last source tested.
    EXPECT_EQ(Status(router.device(), "pesa-6", 2), PesaStatusAnswer(2, {9, 9, 9, 0, 0, 0}));
    EXPECT_EQ(Status(router.device(), "pesa-6", 3), PesaStatusAnswer(3, {4, 40, 0, 0, 0, 0}));
    EXPECT_NE(run.err.find("destinations 1 and 3: a level tested had no source before the test"),
              std::string::npos)
        << run.err;
}

TEST(CliCrosspointTest, ProBellIsCheckedByItsAcknowledgeOfEachFrame) {
    Simulated router("pro-bell");
    QTemporaryDir dir;
    const QString report = dir.filePath("run.csv");
    const CliResult run = RunCli(With(TestArgs(router.device(), "pro-bell", "5,7", "1-3", "1,4"),
                                      {"--report", report.toStdString(), "--yes"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> rows = Lines(ReadFile(report));
    ASSERT_EQ(rows.size(), 1u + 2u * 3u * 2u);
    EXPECT_EQ(rows[0], "destination,level,source,result,expected,reported\r");
    EXPECT_EQ(rows[1], "5,1,1,passed,,\r");
    EXPECT_EQ(rows[2], "5,4,1,passed,,\r");
    EXPECT_EQ(rows[12], "7,4,3,passed,,\r");
}

// A report that cannot be written at the end (a full disk, a file size limit) fails the run,
// though every crosspoint passed: a script must not take the report of an earlier run, which
// stays as it was, for this one's.
TEST(CliCrosspointTest, AReportThatCannotBeWrittenAtTheEndFailsTheRun) {
    Simulated router("pro-bell");
    QTemporaryDir dir;
    const std::string report = dir.filePath("run.csv").toStdString();
    const std::string earlier = "destination,level,source,result,expected,reported\r\n";
    std::ofstream(report, std::ios::binary) << earlier;
    std::optional<FileSizeLimit> limit;
    limit.emplace(1024);  // 16 x 16 crosspoints make a report of some 4 KiB
    CliProcess run(With(TestArgs(router.device(), "pro-bell", "1-16", "1-16", "1"),
                        {"--report", report, "--yes"}));
    limit.reset();  // the program keeps its own limit; this test does not
    const CliResult result = run.finish(60000);
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_NE(result.err.find("kvlrtr-cli: the report \"" + report + "\" could not be written: "),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("256 passed, 0 failed"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(QString::fromStdString(report)), earlier) << "the earlier report stays";
}

TEST(CliCrosspointTest, WithoutAnAnswerTakesAreSentButNotVerified) {
    Simulated router("leitch");
    QTemporaryDir dir;
    const QString report = dir.filePath("run.xml");
    const CliResult run = RunCli(With(TestArgs(router.device(), "leitch", "1-2", "3-4", "1,2"),
                                      {"--report", report.toStdString(), "--yes"}));
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("0 passed, 0 failed, 8 not verifiable"), std::string::npos) << run.err;
    EXPECT_TRUE(router.heardTakes(4));

    const std::string xml = ReadFile(report);
    EXPECT_NE(xml.find("tests=\"8\" failures=\"0\" errors=\"0\" skipped=\"8\""), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<testcase classname=\"destination 2\" name=\"level 2 source 4\" "
                       "time=\"0\">\n      <skipped message=\"sent, not verifiable\"/>"),
              std::string::npos)
        << xml;
    const std::string validate =
        "xmllint --noout --schema " KVL_JUNIT_SCHEMA " '" + report.toStdString() + "' 2>&1";
    EXPECT_EQ(std::system(validate.c_str()), 0) << validate;
}

TEST(CliCrosspointTest, RefusesToSwitchALiveRouterWithoutYes) {
    Simulated router("pesa-4");
    const CliResult run = RunCli(TestArgs(router.device(), "pesa-4", "1-64", "1-64", "1,2"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("switches the live router on " + router.device()), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("4096 crosspoints on 2 levels"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("give --yes"), std::string::npos) << run.err;
    router.sendSignal(SIGTERM);
    const CliResult heard = router.finish();
    EXPECT_EQ(Lines(heard.out).size(), 1u) << "the router heard nothing:\n" << heard.out;
}

TEST(CliCrosspointTest, APlanThatCannotRunIsAUsageError) {
    struct Case {
        Args args;
        std::string why;
    };
    const Args base = {"crosspoint-test", "--device", "/dev/null", "--yes"};
    const std::vector<Case> cases = {
        {With(base, {"--protocol", "pesa-4", "--sources", "1"}), "--destinations is required"},
        {With(base, {"--protocol", "pesa-4", "--destinations", "1-2000", "--sources", "1"}),
         "--destinations: \"1-2000\" is not within 1 to 1024"},
        {With(base,
              {"--protocol", "pesa-4", "--destinations", "1", "--sources", "1", "--levels", "5"}),
         "has levels 1 to 4; level 5"},
        {With(base, {"--destinations", "1", "--sources", "1"}), "--protocol is required"},
        {With(base, {"--protocol", "pesa-4", "--destinations", "1", "--sources", "1", "--report",
                     "/tmp/run.txt"}),
         ".xml (JUnit XML), .csv or .json"},
        {With(base, {"--protocol", "pesa-4", "--destinations", "1", "--sources", "1",
                     "--interval-ms", "-1"}),
         "--interval-ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const CliResult run = RunCli(c.args);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    }
}

// The report is made before anything is sent: a FIFO in its place is refused, a folder that
// cannot take it is a failure of the command, and the router hears nothing either way.
TEST(CliCrosspointTest, AReportThatCannotBeWrittenStopsTheTestBeforeItStarts) {
    Simulated router("pesa-4");
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("run.json").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Args plan = TestArgs(router.device(), "pesa-4", "1-2", "1-2", "1");
    const CliResult onFifo = RunCli(With(plan, {"--report", fifo, "--yes"}));
    EXPECT_EQ(onFifo.exitCode, 2) << onFifo.err;
    EXPECT_NE(onFifo.err.find("FIFO"), std::string::npos) << onFifo.err;
    const std::string nowhere = dir.filePath("no-such-folder/run.xml").toStdString();
    const CliResult noFolder = RunCli(With(plan, {"--report", nowhere, "--yes"}));
    EXPECT_EQ(noFolder.exitCode, 4) << noFolder.err;
    EXPECT_NE(noFolder.err.find("cannot be written"), std::string::npos) << noFolder.err;
    router.sendSignal(SIGTERM);
    const CliResult heard = router.finish();
    EXPECT_EQ(Lines(heard.out).size(), 1u) << "the router heard nothing:\n" << heard.out;
}

// The same for a hangup: the ssh session to the rack, or the terminal, closed.
TEST(CliCrosspointTest, CtrlCStopsAndPutsTheSourcesBack) {
    for (const int signalNumber : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        Simulated router("pesa-4");
        Take(router.device(), "pesa-4", 33, 1, "1,2");
        QTemporaryDir dir;
        const QString report = dir.filePath("stopped.json");
        Args args = TestArgs(router.device(), "pesa-4", "1-8", "1-64", "1,2");
        args[args.size() - 3] = "20";  // --interval-ms: slow enough to be stopped early
        CliProcess run(With(args, {"--report", report.toStdString(), "--yes"}));
        ASSERT_TRUE(router.heardTakes(1 + 3));
        run.sendSignal(signalNumber);
        const CliResult stopped = run.finish();
        EXPECT_EQ(stopped.exitCode, 128 + signalNumber) << stopped.err;
        EXPECT_NE(stopped.err.find("Crosspoint test stopped after"), std::string::npos)
            << stopped.err;
        EXPECT_NE(stopped.err.find("the sources taken were put back"), std::string::npos)
            << stopped.err;
        EXPECT_EQ(Status(router.device(), "pesa-4", 1), PesaStatusAnswer(1, {33, 33, 0, 0}));

        const QJsonObject json = ReadJson(report);
        EXPECT_TRUE(json["stopped"].toBool());
        const int done = json["results"].toArray().size();
        EXPECT_GT(done, 0);
        EXPECT_LT(done, 8 * 64 * 2);
        EXPECT_EQ(json["counts"]["passed"].toInt(), done);
    }
}

// A restore that takes long (a take every 400 ms here; on a router gone silent, a status wait
// a destination) is left by a second Ctrl+C, or a SIGTERM after the first: nothing more is
// sent, the report is still written, and standard error names each level not put back with
// the source it should have. What it does not name is back.
TEST(CliCrosspointTest, ASecondSignalAbandonsTheRestoreAndNamesWhatIsNotBack) {
    for (const int second : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(second);
        Simulated router("pesa-4");
        for (int destination = 1; destination <= 6; ++destination) {
            Take(router.device(), "pesa-4", 40 + destination, destination, "1,2");
        }
        QTemporaryDir dir;
        const QString report = dir.filePath("abandoned.json");
        Args args = TestArgs(router.device(), "pesa-4", "1-6", "1-2", "1,2");
        args[args.size() - 3] = "400";  // --interval-ms
        CliProcess run(With(args, {"--report", report.toStdString(), "--yes"}));
        ASSERT_TRUE(router.heardTakes(6 + 6)) << "three destinations tested";
        run.sendSignal(SIGINT);
        // Destination 1's source back (its first take was the one before the test) is the
        // restore under way.
        ASSERT_TRUE(router.heard("took source 41 to destination 1 ", 2));
        run.sendSignal(second);
        const CliResult left = run.finish();
        EXPECT_EQ(left.exitCode, 130) << left.err;
        EXPECT_NE(left.err.find("Crosspoint test abandoned after"), std::string::npos) << left.err;
        EXPECT_NE(left.err.find("not known to be back as found (listed above)"), std::string::npos)
            << left.err;

        int named = 0;
        for (int destination = 1; destination <= 6; ++destination) {
            const int original = 40 + destination;
            const bool back = Status(router.device(), "pesa-4", destination) ==
                              PesaStatusAnswer(destination, {original, original, 0, 0});
            for (int level : {1, 2}) {
                const std::string line = "destination " + std::to_string(destination) + ", level " +
                                         std::to_string(level) +
                                         ": not put back, it should have source " +
                                         std::to_string(original);
                const bool listed = left.err.find(line) != std::string::npos;
                EXPECT_NE(listed, back) << line << "\n" << left.err;
                named += listed;
            }
        }
        EXPECT_GE(named, 2) << "destination 2 at least was still to be put back\n" << left.err;

        const QJsonObject json = ReadJson(report);
        EXPECT_TRUE(json["stopped"].toBool());
        int notesNotBack = 0;
        for (const QJsonValue& note : json["notes"].toArray()) {
            notesNotBack += note.toString().contains(": not put back, it should have source ");
        }
        EXPECT_EQ(notesNotBack, named);
    }
}

TEST(CliCrosspointTest, ALostPortEndsTheTestAsAPortFailure) {
    auto router = std::make_unique<Simulated>("pro-bell");
    const std::string device = router->device();
    Args args = TestArgs(device, "pro-bell", "1-8", "1-64", "1");
    args[args.size() - 3] = "20";
    CliProcess run(With(args, {"--yes"}));
    ASSERT_TRUE(router->heardTakes(2));
    router.reset();
    const CliResult lost = run.finish();
    EXPECT_EQ(lost.exitCode, 4) << lost.err;
    EXPECT_NE(lost.err.find("Crosspoint test ended after"), std::string::npos) << lost.err;
}

}  // namespace
}  // namespace kvl::test
