// The crosspoint test run from the event loop on a real pseudo-terminal pair, the simulated
// router answering on its far end: the pace between takes, Stop and Resume, a line that dies.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "CrosspointRun.h"
#include "Pesa.h"
#include "SerialComm.h"
#include "SimulatedLine.h"

namespace kvl {
namespace {

CrosspointPlan Plan(ProtocolId protocol, std::vector<int> destinations, std::vector<int> sources,
                    std::vector<int> levels) {
    CrosspointPlan plan;
    plan.protocol = protocol;
    plan.destinations = std::move(destinations);
    plan.sources = std::move(sources);
    plan.levels = std::move(levels);
    plan.answerTimeoutMs = 2000;
    return plan;
}

class CrosspointRunOnLine : public ::testing::Test {
  protected:
    void open(ProtocolId protocol) {
        line = OpenPseudoTerminalLine();
        router = std::make_unique<SimulatedRouter>(protocol);
        router->attach(*line);
        comm.setDevice(line->devicePath());
        comm.setLineSettings(QStringLiteral("38400,N,8,1"));
        comm.setIsOpen(true);
    }
    // Routes the source to the destination before the test, as a control system would: a
    // test of that one crosspoint leaves it there, the levels having had no source before.
    void preset(int source, int destination) {
        CrosspointRun setUp(comm, Plan(router->protocolId(), {destination}, {source}, {1, 2}));
        setUp.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !setUp.running(); }, 10000));
    }

    std::unique_ptr<RouterLine> line;
    std::unique_ptr<SimulatedRouter> router;
    SerialComm comm;
};

TEST_F(CrosspointRunOnLine, TakesKeepTheIntervalAndTheAnswersSetThePaceOtherwise) {
    open(ProtocolId::ProBell);
    CrosspointRun run(comm, Plan(ProtocolId::ProBell, {1}, {1, 2, 3, 4, 5}, {1}));
    run.setIntervalMs(60);
    QSignalSpy finished(&run, &CrosspointRun::finished);
    QElapsedTimer clock;
    clock.start();
    run.start();
    EXPECT_EQ(run.test().counts().done(), 0u) << "it begins from the event loop";
    ASSERT_TRUE(finished.wait(10000));
    // Five takes: four intervals at the least between the first and the last.
    EXPECT_GE(clock.elapsed(), 4 * 60);
    EXPECT_EQ(run.test().counts().passed, 5u);
    EXPECT_EQ(router->model().source(1, 1), 5);
}

// A Pesa router that reports another destination's status unasked (a change made from a panel,
// or the late answer to an earlier query) ahead of the answer: that status answers none of the
// test's queries, and the right one still checks the take.
TEST_F(CrosspointRunOnLine, AStatusOfAnotherDestinationIsNotTheAnswer) {
    open(ProtocolId::Pesa4);
    router->setAnswerDelay(20);
    router->setReport([this](const ReadFrame& frame, const RouterReply&) {
        if (frame.op == FrameOp::Query) line->write(PesaStatusAnswer(99, {7, 7, 7, 7}));
    });
    CrosspointRun run(comm, Plan(ProtocolId::Pesa4, {1, 2}, {1, 2, 3}, {1, 2}));
    QSignalSpy finished(&run, &CrosspointRun::finished);
    run.start();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(run.test().counts().passed, 12u);
    EXPECT_EQ(run.test().counts().failed, 0u);
    for (const std::string& note : run.test().notes()) {
        EXPECT_EQ(note.find("could not be read"), std::string::npos) << note;
    }
}

TEST_F(CrosspointRunOnLine, StopPutsBackAndResumeFinishesTheRest) {
    open(ProtocolId::Pesa6);
    preset(30, 2);
    CrosspointRun run(comm, Plan(ProtocolId::Pesa6, {1, 2, 3}, {1, 2, 3, 4}, {1, 2}));
    run.setIntervalMs(5);
    QSignalSpy finished(&run, &CrosspointRun::finished);
    int stopAt = 0;
    QObject::connect(&run, &CrosspointRun::progressed, [&] {
        if (run.test().counts().done() >= 10 && stopAt == 0) {
            stopAt = static_cast<int>(run.test().counts().done());
            run.stop();
        }
    });
    run.start();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(run.test().stopped());
    EXPECT_FALSE(run.running());
    // Destination 2 was being tested: its sources are back, once the line has carried the
    // last take to the router.
    EXPECT_TRUE(QTest::qWaitFor([&] { return router->model().source(2, 1) == 30; }, 5000));
    EXPECT_EQ(router->model().source(2, 2), 30);
    EXPECT_EQ(router->model().source(3, 1), 0) << "not reached";
    EXPECT_LE(run.test().counts().done(), static_cast<std::size_t>(stopAt) + 2);

    run.resume();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(run.test().stopped());
    EXPECT_EQ(run.test().counts().passed, 3u * 4u * 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return router->model().source(2, 2) == 30; }, 5000));
}

TEST_F(CrosspointRunOnLine, ALineThatDiesEndsTheRunWithItsReason) {
    open(ProtocolId::ProBell);
    CrosspointRun run(comm, Plan(ProtocolId::ProBell, {1, 2, 3}, {1, 2, 3, 4}, {1}));
    run.setIntervalMs(20);
    QSignalSpy finished(&run, &CrosspointRun::finished);
    QObject::connect(&run, &CrosspointRun::progressed, [&] {
        if (run.test().counts().done() != 2) return;
        router.reset();  // the router lets go of the line before the line goes
        line.reset();
    });
    run.start();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(run.failure().isEmpty());
    EXPECT_TRUE(run.failure().contains(comm.device())) << run.failure().toStdString();
    EXPECT_LT(run.test().counts().done(), 12u);
    run.resume();
    EXPECT_FALSE(run.running()) << "a failed run does not go on";
}

}  // namespace
}  // namespace kvl
