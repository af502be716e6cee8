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

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "AnswerWatch.h"
#include "CliProcess.h"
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

// What the test finds against the router model with the faults, in this process.
std::set<Failure> Predicted(const CrosspointPlan& plan, const std::vector<std::string>& faults,
                            std::uint32_t seed) {
    RouterModel model(plan.protocol);
    RouterFaults injected;
    for (const std::string& fault : faults) EXPECT_EQ(AddFault(injected, fault), "");
    injected.seed = seed;
    model.setFaults(injected);
    CrosspointTest test(plan);
    for (CrosspointStep step = test.next(); step.kind != CrosspointStep::Kind::Done;
         step = test.next()) {
        ByteString answer;
        for (const ReadFrame& frame : ReadFrames(*FramesOf(plan.protocol), step.frame)) {
            answer += model.apply(frame).answer;
        }
        if (!step.awaitsAnswer) {
            test.sent();
            continue;
        }
        AnswerWatch watch(plan.protocol);
        if (watch.see(answer)) {
            test.answered(*watch.answer());
        } else {
            test.unanswered(answer);
        }
    }
    std::set<Failure> failures;
    for (const CrosspointOutcome& outcome : test.outcomes()) {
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
