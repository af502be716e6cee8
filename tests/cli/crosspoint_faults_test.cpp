// crosspoint-test finds the faults a router has, and only those: the companion against
// `simulate --pty --fault ...`, each report read back and held against the faults injected.
// Where the faults strike at random (drop, nak), the same router model with the same faults
// and seed, fed the same frames in the same order in this process, says which frames they
// strike.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "AnswerWatch.h"
#include "CliProcess.h"
#include "CommandRecord.h"
#include "CrosspointTest.h"
#include "FrameReader.h"
#include "RouterModel.h"

namespace kvl::test {
namespace {

using Args = std::vector<std::string>;

// One failure as a report gives it: destination, level, source, expected, reported.
using Failure = std::tuple<int, int, int, std::string, std::string>;

// Runs the test against a simulated router with the faults; the report's failures, and how
// many entries passed.
struct Found {
    int exitCode = -1;
    std::set<Failure> failures;
    int passed = 0;
    int entries = 0;
    std::string err;
};

Found RunAgainst(const std::string& protocol, const Args& faults, const Args& plan) {
    CliProcess router(With({"simulate", "--protocol", protocol, "--pty"}, faults));
    const std::string device = SimulatedDevice(router);
    QTemporaryDir dir;
    const QString report = dir.filePath("found.json");
    const CliResult run =
        RunCli(With(With({"crosspoint-test", "--device", device, "--protocol", protocol,
                          "--interval-ms", "0", "--report", report.toStdString(), "--yes"},
                         plan),
                    {}));
    router.sendSignal(SIGTERM);
    router.finish();
    Found found;
    found.exitCode = run.exitCode;
    found.err = run.err;
    QFile file(report);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << run.err;
    const QJsonArray results =
        QJsonDocument::fromJson(file.readAll()).object()["results"].toArray();
    found.entries = static_cast<int>(results.size());
    for (const QJsonValue& entry : results) {
        if (entry["result"].toString() == "passed") {
            ++found.passed;
            continue;
        }
        found.failures.insert({entry["destination"].toInt(), entry["level"].toInt(),
                               entry["source"].toInt(), entry["expected"].toString().toStdString(),
                               entry["reported"].toString().toStdString()});
    }
    return found;
}

// The test run to its end in this process against the router model, which has heard
// `before` first (the frames that set it up).
std::unique_ptr<CrosspointTest> RunOnModel(const CrosspointPlan& plan,
                                           const std::vector<std::string>& faults,
                                           std::uint32_t seed,
                                           const std::vector<ByteString>& before = {}) {
    RouterModel model(plan.protocol);
    RouterFaults injected;
    for (const std::string& fault : faults) EXPECT_EQ(AddFault(injected, fault), "");
    injected.seed = seed;
    model.setFaults(injected);
    auto hear = [&](const ByteString& frame) {
        ByteString answer;
        for (const ReadFrame& read : ReadFrames(*FramesOf(plan.protocol), frame)) {
            answer += model.apply(read).answer;
        }
        return answer;
    };
    for (const ByteString& frame : before) hear(frame);
    auto test = std::make_unique<CrosspointTest>(plan);
    for (CrosspointStep step = test->next(); step.kind != CrosspointStep::Kind::Done;
         step = test->next()) {
        const ByteString answer = hear(step.frame);
        if (!step.awaitsAnswer) {
            test->sent();
            continue;
        }
        AnswerWatch watch(plan.protocol);
        if (watch.see(answer)) {
            test->answered(*watch.answer());
        } else {
            test->unanswered(answer);
        }
    }
    return test;
}

// What the test finds against the router model with the faults, in this process.
std::set<Failure> Predicted(const CrosspointPlan& plan, const std::vector<std::string>& faults,
                            std::uint32_t seed) {
    const std::unique_ptr<CrosspointTest> test = RunOnModel(plan, faults, seed);
    std::set<Failure> failures;
    for (const CrosspointOutcome& outcome : test->outcomes()) {
        if (outcome.result != CrosspointResult::Failed) continue;
        failures.insert({outcome.destination, outcome.level, outcome.source, outcome.expected,
                         outcome.reported});
    }
    return failures;
}

CrosspointPlan Plan(ProtocolId protocol, int destinations, int sources, std::vector<int> levels,
                    int timeoutMs) {
    CrosspointPlan plan;
    plan.protocol = protocol;
    for (int d = 1; d <= destinations; ++d) plan.destinations.push_back(d);
    for (int s = 1; s <= sources; ++s) plan.sources.push_back(s);
    plan.levels = std::move(levels);
    plan.answerTimeoutMs = timeoutMs;
    return plan;
}

TEST(CliCrosspointFaults, StuckAndWrongCrosspointsAreExactlyTheFailures) {
    const Found found =
        RunAgainst("pesa-6", {"--fault", "stuck=3:2", "--fault", "wrong=5:1:7"},
                   {"--destinations", "1-6", "--sources", "1-4", "--levels", "1,2"});
    EXPECT_EQ(found.exitCode, 3) << found.err;
    std::set<Failure> expected;
    for (int source = 1; source <= 4; ++source) {
        // The stuck crosspoint keeps the source it held: none on a fresh router.
        expected.insert({3, 2, source, std::to_string(source), "0"});
        expected.insert({5, 1, source, std::to_string(source), "7"});
    }
    EXPECT_EQ(found.failures, expected);
    EXPECT_EQ(found.entries, 6 * 4 * 2);
    EXPECT_EQ(found.passed, 6 * 4 * 2 - 8);
    EXPECT_NE(found.err.find("40 passed, 8 failed, 0 not verifiable"), std::string::npos)
        << found.err;
}

TEST(CliCrosspointFaults, NakedFramesAreExactlyTheProBellFailures) {
    const CrosspointPlan plan = Plan(ProtocolId::ProBell, 4, 8, {1, 2}, 2000);
    const std::set<Failure> predicted = Predicted(plan, {"nak=20"}, 5);
    ASSERT_FALSE(predicted.empty()) << "the seed strikes no frame: choose another";
    ASSERT_LT(predicted.size(), 64u);
    for (const Failure& failure : predicted) {
        EXPECT_EQ(std::get<3>(failure), "DLE ACK");
        EXPECT_EQ(std::get<4>(failure), "DLE NAK");
    }
    const Found found =
        RunAgainst("pro-bell", {"--fault", "nak=20", "--seed", "5"},
                   {"--destinations", "1-4", "--sources", "1-8", "--levels", "1,2"});
    EXPECT_EQ(found.exitCode, 3) << found.err;
    EXPECT_EQ(found.failures, predicted);
    EXPECT_EQ(found.passed + static_cast<int>(found.failures.size()), 64);
}

TEST(CliCrosspointFaults, DroppedFramesAreExactlyThePesaFailures) {
    const CrosspointPlan plan = Plan(ProtocolId::Pesa4, 3, 5, {1, 3}, 300);
    const std::set<Failure> predicted = Predicted(plan, {"drop=15"}, 3);
    ASSERT_FALSE(predicted.empty()) << "the seed strikes no frame: choose another";
    const Found found = RunAgainst(
        "pesa-4", {"--fault", "drop=15", "--seed", "3"},
        {"--destinations", "1-3", "--sources", "1-5", "--levels", "1,3", "--timeout-ms", "300"});
    EXPECT_EQ(found.exitCode, 3) << found.err;
    EXPECT_EQ(found.failures, predicted);
    EXPECT_EQ(found.entries, 3 * 5 * 2);
}

// The restore is checked too: a take that puts a source back and is lost on the way leaves
// the level on the last source tested, which the status after the restore shows. The router
// drops frames at random; the seed is one where, in the same router model fed the same
// frames, only a restore take is lost, so the test itself passes and the restore does not.
// (A stuck crosspoint cannot show this here: it never left its source, so its restore is
// trivially right.)
TEST(CliCrosspointFaults, ARestoreThatDidNotTakeIsNamedAndFailsTheRun) {
    const CrosspointPlan plan = Plan(ProtocolId::Pesa4, 2, 2, {1}, 300);
    const std::vector<std::pair<int, int>> presets = {{1, 31}, {2, 32}};  // destination, source
    std::vector<ByteString> presetFrames;
    for (const auto& [destination, source] : presets) {
        const CommandRecord record = CommandRecord::Build(
            Operation::Take, {true}, std::to_string(source), std::to_string(destination), "", "");
        presetFrames.push_back(BuildFrame(plan.protocol, Operation::Take, record, {}).frame);
    }
    std::uint32_t seed = 1;
    std::unique_ptr<CrosspointTest> predicted;
    for (; seed < 20000; ++seed) {
        predicted = RunOnModel(plan, {"drop=10"}, seed, presetFrames);
        const auto& shortfalls = predicted->restoreShortfalls();
        if (predicted->counts().passed == 4 && shortfalls.size() == 1 &&
            shortfalls[0].kind == RestoreShortfall::Kind::Different) {
            break;
        }
    }
    ASSERT_LT(seed, 20000u) << "no seed loses just a restore take";
    const RestoreShortfall lost = predicted->restoreShortfalls()[0];

    CliProcess router({"simulate", "--protocol", "pesa-4", "--pty", "--fault", "drop=10", "--seed",
                       std::to_string(seed)});
    const std::string device = SimulatedDevice(router);
    for (const auto& [destination, source] : presets) {
        const CliResult take = RunCli({"send", "--device", device, "--protocol", "pesa-4",
                                       "--source", std::to_string(source), "--destination",
                                       std::to_string(destination), "--levels", "1"});
        ASSERT_EQ(take.exitCode, 0) << take.err;
    }
    QTemporaryDir dir;
    const QString report = dir.filePath("restore.json");
    const CliResult run =
        RunCli({"crosspoint-test", "--device", device, "--protocol", "pesa-4", "--destinations",
                "1-2", "--sources", "1-2", "--levels", "1", "--interval-ms", "0", "--timeout-ms",
                "300", "--report", report.toStdString(), "--yes"});
    router.sendSignal(SIGTERM);
    router.finish();
    EXPECT_EQ(run.exitCode, 3) << "every crosspoint passed, but a source is not back\n" << run.err;
    const std::string warning = "destination " + std::to_string(lost.destination) +
                                ", level 1: put back to source " + std::to_string(lost.source) +
                                ", but the router reports source " + lost.reported;
    EXPECT_NE(run.err.find("warning: " + warning), std::string::npos) << warning << "\n" << run.err;
    EXPECT_NE(run.err.find("4 passed, 0 failed, 0 not verifiable; 1 level not known to be back "
                           "as found (listed above)."),
              std::string::npos)
        << run.err;
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray notes = QJsonDocument::fromJson(file.readAll()).object()["notes"].toArray();
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].toString().toStdString(), warning);
}

TEST(CliCrosspointFaults, AFaultlessRouterPassesEverything) {
    const Found found =
        RunAgainst("pesa-4", {"--seed", "9"},
                   {"--destinations", "1-5", "--sources", "1-5", "--levels", "1-4"});
    EXPECT_EQ(found.exitCode, 0) << found.err;
    EXPECT_TRUE(found.failures.empty());
    EXPECT_EQ(found.passed, 5 * 5 * 4);
}

}  // namespace
}  // namespace kvl::test
