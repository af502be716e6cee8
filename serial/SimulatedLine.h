#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

#include "ByteString.h"
#include "FrameReader.h"
#include "RouterModel.h"

class QTimer;

// The router on the desk on a real line: a pseudo-terminal pair whose device any program
// opens as a serial port, or a serial device, with the router model answering on it.

namespace kvl {

// The router's end of a line.
class RouterLine : public QObject {
    Q_OBJECT

  public:
    // The device a program opens to talk to the router.
    virtual QString devicePath() const = 0;
    // The router sends these bytes.
    virtual void write(const ByteString& bytes) = 0;

  signals:
    void received(const ByteString& bytes);
    // The line went away; the router hears nothing more on it.
    void lost(const QString& description);
};

// A pseudo-terminal pair made in this process: the router holds one end, and the device of
// the other end is opened through the serial component like any port. Throws SerialError
// when the platform makes none.
std::unique_ptr<RouterLine> OpenPseudoTerminalLine();
// A serial device at the settings (such as "9600,N,8,1"), through the serial component.
// Throws SerialError when it cannot be opened, its advice ending in retryAdvice (see
// SerialComm::setRetryAdvice).
std::unique_ptr<RouterLine> OpenSerialLine(const QString& device, const QString& settings,
                                           const QString& retryAdvice);

// What a simulated router has beyond a sound one, as the companion and the window both word
// it: "faults stuck=12:2 (seed 1); answers 200 ms late"; empty for a sound router.
QString FaultsAndDelayText(const RouterFaults& faults, int answerDelayMs);

// Reads the frames that arrive on a line, applies them to a router model and sends its
// answers back, frame by frame, at once or after the answer delay.
class SimulatedRouter {
  public:
    using Report = std::function<void(const ReadFrame& frame, const RouterReply& reply)>;
    // The longest answer delay: a router slower than a minute is a router that does not answer.
    static constexpr int kLongestAnswerDelayMs = 60000;

    explicit SimulatedRouter(ProtocolId protocolId);
    ~SimulatedRouter();

    // Speaks another protocol from now on, with a fresh set of crosspoints and the same faults.
    void setProtocol(ProtocolId protocolId);
    // The faults from now on; the drop and nak draws start again from their seed.
    void setFaults(const RouterFaults& faults);
    const RouterFaults& faults() const { return model_->faults(); }
    // Each answer goes out this long after its frame was read (0 to kLongestAnswerDelayMs),
    // from the event loop; answers keep their order. The state changes at once.
    void setAnswerDelay(int milliseconds);
    int answerDelay() const { return answerDelayMs_; }
    ProtocolId protocolId() const { return model_->protocolId(); }
    const RouterModel& model() const { return *model_; }

    // Called for every frame read and what the router made of it.
    void setReport(Report report) { report_ = std::move(report); }
    // Listens on the line (which must outlive the router or be detached first).
    void attach(RouterLine& line, std::function<void(const QString&)> onLost = {});
    // Reads what is held as the line ends: a frame still incomplete is reported cut.
    void finish();

  private:
    struct LateAnswer {
        qint64 dueMs;
        ByteString bytes;
    };
    // Answers held for the delay beyond this many are lost, as a router's full buffer loses them.
    static constexpr std::size_t kMostLateAnswers = 65536;

    void hear(const ByteString& bytes, bool atEnd);
    void answer(const ByteString& bytes);
    void sendDueAnswers();

    std::unique_ptr<RouterModel> model_;
    std::unique_ptr<FrameReader> reader_;
    RouterLine* line_ = nullptr;
    Report report_;
    std::vector<ReadFrame> frames_;
    int answerDelayMs_ = 0;
    std::deque<LateAnswer> lateAnswers_;
    QElapsedTimer clock_;
    std::unique_ptr<QTimer> answerTimer_;
};

}  // namespace kvl
