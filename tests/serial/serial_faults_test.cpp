// Every serial failure carries its kind beside the operator's message, over a real
// pseudo-terminal pair wherever a line is needed.
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FaultOf.h"
#include "Pty.h"
#include "SerialComm.h"
#include "SimulatedLine.h"

namespace kvl {
namespace {

using test::FaultOf;

class SerialFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        line = std::make_unique<test::PtyPair>();
        device = QString::fromStdString(line->devicePath());
        comm.setDevice(device);
        comm.setLineSettings(QStringLiteral("9600,N,8,1"));
    }

    std::unique_ptr<test::PtyPair> line;
    QString device;
    SerialComm comm;
};

TEST_F(SerialFaults, OpeningAndSettingsFailuresTellTheirKind) {
    SerialComm absent;
    absent.setDevice(QStringLiteral("/dev/kvl-no-such-adapter"));
    absent.setLineSettings(QStringLiteral("9600,N,8,1"));
    auto [kind, words] = FaultOf([&] { absent.setIsOpen(true); });
    EXPECT_EQ(kind, SerialFault::NoSuchDevice);
    EXPECT_TRUE(words.contains("there is no such device")) << words.toStdString();

    SerialComm unnumbered;
    std::tie(kind, words) = FaultOf([&] { unnumbered.setPortNumber(73); });
    EXPECT_EQ(kind, SerialFault::NoSuchDevice);
    std::tie(kind, words) = FaultOf([&] { unnumbered.setIsOpen(true); });
    EXPECT_EQ(kind, SerialFault::NoSuchDevice);
    EXPECT_TRUE(words.startsWith("No port is selected")) << words.toStdString();

    comm.setIsOpen(true);
    SerialComm otherProgram;
    otherProgram.setDevice(device);
    otherProgram.setLineSettings(QStringLiteral("9600,N,8,1"));
    std::tie(kind, words) = FaultOf([&] { otherProgram.setIsOpen(true); });
    EXPECT_EQ(kind, SerialFault::InUse);
    EXPECT_TRUE(words.contains("in use by another program")) << words.toStdString();

    for (const char* settings : {"9600,N,8", "9600,N,8,1.5", "9601,N,8,1"}) {
        std::tie(kind, words) = FaultOf([&] { comm.setLineSettings(settings); });
        EXPECT_EQ(kind, SerialFault::Settings) << settings;
        EXPECT_TRUE(words.startsWith(device + " cannot use the settings")) << words.toStdString();
    }
}

TEST_F(SerialFaults, WritesToAClosedPortTellTheyAreNotOpen) {
    auto [kind, words] = FaultOf([&] { comm.sendText("X"); });
    EXPECT_EQ(kind, SerialFault::NotOpen);
    EXPECT_EQ(words, device + " is not open.");
}

// The router stops reading: the frames pile up until the port refuses more, and says why.
TEST_F(SerialFaults, ASlowLineIsABacklog) {
    comm.setIsOpen(true);
    const ByteString frame(88, 'X');
    std::optional<SerialError> refused;
    for (int i = 0; i < 100000 && !refused; ++i) {
        try {
            comm.sendText(frame);
        } catch (const SerialError& error) {
            refused = error;
        }
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(refused) << "the port took every frame of a line that never drains";
    EXPECT_EQ(refused->kind(), SerialFault::Backlog);
    EXPECT_TRUE(refused->description().contains("is not keeping up"));
    EXPECT_TRUE(comm.isOpen());
}

// Unplugged: the port closes by itself, and the next write says it is not open and why.
TEST_F(SerialFaults, ALostLineClosesThePortAndLaterWritesSayWhy) {
    comm.setIsOpen(true);
    QSignalSpy lost(&comm, &SerialComm::portLost);
    line->closeRouterEnd();
    ASSERT_TRUE(lost.wait(5000)) << "the lost line was not noticed";
    EXPECT_FALSE(comm.isOpen());
    auto [kind, words] = FaultOf([&] { comm.sendText("X"); });
    EXPECT_EQ(kind, SerialFault::NotOpen);
    EXPECT_TRUE(words.contains("it was closed when the device was unplugged"))
        << words.toStdString();
}

// Every view follows the port from its signal: one change of state, one signal, after the
// change, whether the operator opened or closed the port or the line went by itself.
TEST_F(SerialFaults, EachChangeOfPortStateIsSignalledOnce) {
    QSignalSpy changed(&comm, &SerialComm::stateChanged);
    const auto states = [&] {
        std::vector<PortState> seen;
        for (const QList<QVariant>& args : changed) seen.push_back(args.at(0).value<PortState>());
        return seen;
    };
    comm.setIsOpen(true);
    comm.setIsOpen(true);  // already open: no change
    EXPECT_EQ(states(), (std::vector{PortState::Open}));
    EXPECT_EQ(comm.state(), PortState::Open);
    comm.setIsOpen(false);
    EXPECT_EQ(states(), (std::vector{PortState::Open, PortState::Closed}));

    comm.setIsOpen(true);
    QSignalSpy lost(&comm, &SerialComm::portLost);
    line->closeRouterEnd();
    ASSERT_TRUE(lost.wait(5000)) << "the lost line was not noticed";
    EXPECT_EQ(states(), (std::vector{PortState::Open, PortState::Closed, PortState::Open,
                                     PortState::Closed}));
    EXPECT_EQ(comm.state(), PortState::Closed);
}

// The simulated router on a serial line answers from inside the line's own signals: a line
// that cannot take its answers loses them, and the router stays up rather than throwing
// through the event loop.
TEST_F(SerialFaults, ARouterOnALineThatNeverDrainsDropsItsAnswersAndStaysUp) {
    const std::unique_ptr<RouterLine> router = OpenSerialLine(
        device, QStringLiteral("9600,N,8,1"), QStringLiteral("run the command again"));
    QSignalSpy lost(router.get(), &RouterLine::lost);
    const ByteString answer(512, 'A');
    for (int i = 0; i < 2000; ++i) {
        EXPECT_NO_THROW(router->write(answer)) << "write " << i;
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(lost.count(), 0);
}

}  // namespace
}  // namespace kvl
