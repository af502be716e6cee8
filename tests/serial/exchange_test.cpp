// One frame out and its answer back over a real pseudo-terminal pair: the simulated router
// answering as a router would, or a scripted router end sending exactly the bytes a case needs.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "ControlBytes.h"
#include "Dispatch.h"
#include "Exchange.h"
#include "FaultOf.h"
#include "Pesa.h"
#include "Pty.h"
#include "SerialComm.h"
#include "SimulatedLine.h"

namespace kvl {
namespace {

// The first two of the eight level flags are set, so a take routes levels 1 and 2 and leaves the
// rest alone. The Pesa test below relies on this: it expects the source on two levels and 0 on the
// others.
CommandRecord Record(Operation op, int source, int destination) {
    return CommandRecord::Build(op, {true, true, false, false, false, false, false, false},
                                std::to_string(source), std::to_string(destination), "", "");
}

ByteString Frame(ProtocolId protocol, Operation op, int source, int destination) {
    return BuildFrame(protocol, op, Record(op, source, destination), {}).frame;
}

// An exchange on a port opened on the device of a pseudo-terminal pair.
class ExchangeOnLine : public ::testing::Test {
  protected:
    void open(const std::string& device) {
        comm.setDevice(QString::fromStdString(device));
        comm.setLineSettings(QStringLiteral("38400,N,8,1"));
        comm.setIsOpen(true);
    }
    // Waits for the exchange to end in one of its signals.
    bool ended(int timeoutMs = 5000) {
        // The wait turns the event loop, which is what lets the exchange move at all. It returns
        // false when the exchange is still running after the limit, so callers assert on it before
        // they look at the spies.
        return QTest::qWaitFor([&] { return !exchange.running(); }, timeoutMs);
    }

    // The order of these members matters: the exchange refers to the port and the spies to the
    // exchange. They are destroyed in reverse, so nothing outlives what it points to.
    SerialComm comm;
    Exchange exchange{comm};
    QSignalSpy answered{&exchange, &Exchange::answered};
    QSignalSpy timedOut{&exchange, &Exchange::timedOut};
    QSignalSpy closed{&exchange, &Exchange::portClosed};
};

TEST_F(ExchangeOnLine, PesaQueryEndsWithTheSimulatedRoutersStatusAnswer) {
    const std::unique_ptr<RouterLine> line = OpenPseudoTerminalLine();
    SimulatedRouter router(ProtocolId::Pesa6);
    router.attach(*line);
    open(line->devicePath().toStdString());

    // This take is here for its effect on the router. While the 100 ms run out, the simulated
    // router receives it and holds source 7 for destination 12, which the query then reads back.
    exchange.start(Frame(ProtocolId::Pesa6, Operation::Take, 7, 12), ProtocolId::Pesa6, 100,
                   QStringLiteral("Take"));
    ASSERT_TRUE(ended());
    EXPECT_EQ(timedOut.count(), 1) << "a Pesa take has no answer";
    exchange.start(Frame(ProtocolId::Pesa6, Operation::Query, 0, 12), ProtocolId::Pesa6, 2000,
                   QStringLiteral("Query"));
    EXPECT_TRUE(exchange.running());
    EXPECT_EQ(answered.count(), 0) << "never inside start()";
    ASSERT_TRUE(ended());
    ASSERT_EQ(answered.count(), 1);
    // The first argument of the signal is the frame taken as the answer, the second all the bytes
    // received during the exchange.
    const auto answer = answered.at(0).at(0).value<ReadFrame>();
    EXPECT_EQ(answer.op, FrameOp::Status);
    EXPECT_EQ(answer.destination, 12);
    ASSERT_TRUE(answer.levelSources);
    EXPECT_EQ((*answer.levelSources)[0], 7);
    EXPECT_EQ((*answer.levelSources)[1], 7);
    EXPECT_EQ((*answer.levelSources)[2], 0);
    EXPECT_EQ(answer.bytes, PesaStatusAnswer(12, {7, 7, 0, 0, 0, 0}));
    // Nothing else came over the line, so the bytes received and the bytes of the answer are the
    // same.
    EXPECT_EQ(answered.at(0).at(1).value<ByteString>(), answer.bytes);
}

// The scripted router end reads the frame, then sends its bytes.
class ExchangeWithScript : public ExchangeOnLine {
  protected:
    void SetUp() override {
        // The port and the router end share this thread, so the router end runs the event loop
        // while it waits, to let the port do its work.
        router.setWhileWaiting([] { QCoreApplication::processEvents(); });
        open(router.devicePath());
    }
    // Returns after the router end has read the whole frame, so whatever a test writes next
    // follows the frame on the line.
    void startTake(int timeoutMs) {
        const ByteString frame = Frame(ProtocolId::ProBell, Operation::Take, 3, 4);
        exchange.start(frame, ProtocolId::ProBell, timeoutMs, QStringLiteral("Take"));
        ASSERT_EQ(router.read(frame.size()), frame);
    }
    test::PtyPair router;
};

TEST_F(ExchangeWithScript, BytesBeforeTheFrameAnswerNoneOfIt) {
    router.write(ByteString(kDleAck));
    // The ACK has to be in the port before the frame goes out. If it arrived later it would count
    // as the answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return comm.pendingInputCount() > 0; }, 5000));
    startTake(300);
    ASSERT_TRUE(ended());
    EXPECT_EQ(answered.count(), 0);
    ASSERT_EQ(timedOut.count(), 1);
    // The early ACK is not handed over with the timeout either: what came before the frame is no
    // part of the exchange.
    EXPECT_EQ(timedOut.at(0).at(0).value<ByteString>(), ByteString());
}

TEST_F(ExchangeWithScript, JunkAndDamagedFramesBeforeTheAnswerAreNoAnswer) {
    startTake(5000);
    // A Pro-Bell frame whose checksum is wrong, junk, then DLE ACK in two reads.
    const ByteString damaged{kDle, kStx, 0x02, 0x00, 0x00, 0x03, 0x02, 0x05, 0x00, kDle, kEtx};
    router.write(damaged + "xy" + ByteString(1, kDle));
    QTest::qWait(100);
    EXPECT_TRUE(exchange.running()) << "half an answer is no answer";
    router.write(ByteString(1, kAck) + "tail");
    ASSERT_TRUE(ended());
    ASSERT_EQ(answered.count(), 1);
    const auto answer = answered.at(0).at(0).value<ReadFrame>();
    EXPECT_EQ(answer.op, FrameOp::Ack);
    EXPECT_EQ(answer.bytes, ByteString(kDleAck));
    const ByteString received = answered.at(0).at(1).value<ByteString>();
    // What came before the answer is kept too. The 11 bytes of the damaged frame, "xy" and the
    // lone DLE make the 14 compared here; the rest is left open, as "tail" may or may not arrive
    // in the same read as the ACK.
    EXPECT_EQ(received.substr(0, damaged.size() + 3), damaged + "xy" + ByteString(1, kDle));
}

TEST_F(ExchangeWithScript, NakIsTheAnswerThatEndsAProBellExchange) {
    startTake(5000);
    router.write(ByteString(kDleNak));
    ASSERT_TRUE(ended());
    ASSERT_EQ(answered.count(), 1);
    // A refusal comes through the same signal as an acceptance, so a receiver has to look at the
    // op to tell them apart.
    EXPECT_EQ(answered.at(0).at(0).value<ReadFrame>().op, FrameOp::Nak);
}

TEST_F(ExchangeWithScript, NoCompleteAnswerInTimeGivesWhatCame) {
    startTake(200);
    // The start of a frame that never ends: it is not an answer, yet its three bytes must be
    // handed over with the timeout.
    router.write(ByteString{kDle, kStx, 0x02});
    ASSERT_TRUE(ended());
    EXPECT_EQ(answered.count(), 0);
    ASSERT_EQ(timedOut.count(), 1);
    EXPECT_EQ(timedOut.at(0).at(0).value<ByteString>(), (ByteString{kDle, kStx, 0x02}));
}

TEST_F(ExchangeWithScript, AProtocolWithoutAnswersWaitsTheWholeTime) {
    const ByteString frame = Frame(ProtocolId::Leitch, Operation::Take, 3, 4);
    exchange.start(frame, ProtocolId::Leitch, 200);
    ASSERT_EQ(router.read(frame.size()), frame);
    // The same two bytes end a Pro-Bell exchange at once. Here they are just collected until the
    // 200 ms are over.
    router.write(ByteString(kDleAck));
    ASSERT_TRUE(ended());
    ASSERT_EQ(timedOut.count(), 1);
    EXPECT_EQ(timedOut.at(0).at(0).value<ByteString>(), ByteString(kDleAck));
}

TEST_F(ExchangeWithScript, CancelledExchangeSignalsNothing) {
    startTake(200);
    exchange.cancel();
    router.write(ByteString(kDleAck));
    // Twice the timeout of the exchange, so that a timer still running after cancel() would show
    // up in timedOut.
    QTest::qWait(400);
    EXPECT_EQ(answered.count() + timedOut.count() + closed.count(), 0);
    EXPECT_GT(comm.pendingInputCount(), 0) << "later bytes stay with the port";
}

TEST_F(ExchangeWithScript, APortLostOrClosedEndsTheWait) {
    startTake(5000);
    router.closeRouterEnd();
    ASSERT_TRUE(ended());
    ASSERT_EQ(closed.count(), 1);
    EXPECT_TRUE(closed.at(0).at(0).toString().contains(QString::fromStdString(router.devicePath())))
        << closed.at(0).at(0).toString().toStdString();
}

TEST_F(ExchangeWithScript, APortClosedByItsOwnerEndsTheWait) {
    startTake(5000);
    // Closing on purpose ends in the same signal as a lost line; the words tell the two apart.
    comm.setIsOpen(false);
    ASSERT_TRUE(ended());
    ASSERT_EQ(closed.count(), 1);
    EXPECT_TRUE(closed.at(0).at(0).toString().contains("was closed before the answer came"));
}

// No device is needed, as the port is never opened. start() reports this by throwing, not by a
// signal, and must leave the exchange idle.
TEST(Exchange, AClosedPortTakesNoFrameAndNothingIsWaitedFor) {
    SerialComm comm;
    Exchange exchange(comm);
    const auto [kind, words] = test::FaultOf([&] {
        exchange.start(Frame(ProtocolId::ProBell, Operation::Take, 3, 4), ProtocolId::ProBell, 100);
    });
    EXPECT_EQ(kind, SerialFault::NotOpen);
    EXPECT_FALSE(exchange.running());
}

}  // namespace
}  // namespace kvl
