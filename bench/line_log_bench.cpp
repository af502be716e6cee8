// The line log under load, each figure beside its floor:
//   - the recorder taking 1 MiB in 64-byte chunks, beside copying the same chunks into a
//     string;
//   - Get of a full 1 MiB receive buffer into the Receive panels (and Clear after it), beside
//     the same megabyte set whole into the panels' labels, as Get did before;
//   - the Line Log window taking 60 s of a 38400-baud line (processor time per second of
//     traffic, as a share of one core), in two shapes of traffic.
// Runs on the offscreen platform: build/bin/line_log_bench
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>

#include "FramePanel.h"
#include "LineLog.h"
#include "LineLogModel.h"
#include "LineLogWindow.h"
#include "Pty.h"
#include "SerialComm.h"
#include "TextForms.h"
#include "WindowStyle.h"
#include "frmRTR.h"

namespace {

using namespace kvl;

constexpr std::size_t kMiB = 1u << 20;
const LineDevice kLine{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("38400,N,8,1")};

ByteString Chunk(std::size_t size) {
    ByteString bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7);
    return bytes;
}

// 1 MiB in 64-byte chunks, the argument microseconds apart: at 1000 (1 ms) they join into
// entries of the longest length; at 25000, past the join gap, each chunk is an entry.
void BM_RecorderAppend1MiB(benchmark::State& state) {
    const ByteString chunk = Chunk(64);
    const std::int64_t gapUs = state.range(0);
    for (auto _ : state) {
        LineLog log;
        std::int64_t time = 0;
        for (std::size_t done = 0; done < kMiB; done += chunk.size()) {
            log.recordReceived(kLine, chunk, time += gapUs);
        }
        log.flush();
        benchmark::DoNotOptimize(log.entries().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMiB));
}
BENCHMARK(BM_RecorderAppend1MiB)
    ->ArgName("gap_us")
    ->Arg(1000)
    ->Arg(25000)
    ->Unit(benchmark::kMillisecond);

// Floor: the chunks copied into one string.
void BM_FloorCopy1MiB(benchmark::State& state) {
    const ByteString chunk = Chunk(64);
    for (auto _ : state) {
        std::string all;
        for (std::size_t done = 0; done < kMiB; done += chunk.size()) all.append(chunk);
        benchmark::DoNotOptimize(all.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMiB));
}
BENCHMARK(BM_FloorCopy1MiB)->Unit(benchmark::kMillisecond);

// The window with port 1 on a pseudo-terminal whose master end this bench writes.
class WindowOnPty {
  public:
    WindowOnPty() {
        const QString device = QString::fromStdString(line_.devicePath());
        window = std::make_unique<frmRTR>([device](int) { return device; });
        window->show();
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdPort")),
                          Qt::LeftButton);
        window->timePortTick();
        if (!window->comm().isOpen()) std::abort();
    }
    ~WindowOnPty() { window.reset(); }
    // Fills the receive buffer with `count` bytes, as a router would.
    void routerSends(std::size_t count) {
        const ByteString piece = Chunk(4096);
        std::size_t sent = 0;
        while (sent < count) {
            const auto n =
                ::write(line_.routerEnd(), piece.data(), std::min(piece.size(), count - sent));
            if (n > 0) sent += static_cast<std::size_t>(n);
            QCoreApplication::processEvents();
        }
        while (window->comm().pendingInputCount() <
               static_cast<qsizetype>(std::min(count, SerialComm::kDefaultReceiveLimit))) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    }
    void click(const char* name) {
        QTest::mouseClick(window->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
        window->repaint();  // until the operator sees it
    }

  private:
    kvl::test::PtyPair line_;  // before the window, which opens its device

  public:
    std::unique_ptr<frmRTR> window;
};

void BM_GetFullBufferIntoPanels(benchmark::State& state) {
    WindowOnPty line;
    for (auto _ : state) {
        state.PauseTiming();
        line.routerSends(kMiB + 64 * 1024);  // the oldest 64 KiB do not fit
        state.ResumeTiming();
        line.click("cmdGet");
    }
    if (line.window->received().size() != kMiB) state.SkipWithError("the buffer was not full");
}
BENCHMARK(BM_GetFullBufferIntoPanels)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ClearAfterAFullGet(benchmark::State& state) {
    WindowOnPty line;
    for (auto _ : state) {
        state.PauseTiming();
        line.routerSends(kMiB);
        line.click("cmdGet");
        line.routerSends(kMiB);
        state.ResumeTiming();
        line.click("cmdClear");
    }
}
BENCHMARK(BM_ClearAfterAFullGet)->Unit(benchmark::kMillisecond)->Iterations(5);

// Before: the whole megabyte set into the panels' word-wrapped labels and the box.
void BM_BeforeWholeMegabyteIntoLabels(benchmark::State& state) {
    WindowOnPty line;
    auto* glyphs = line.window->findChild<QLabel*>(QStringLiteral("lblRX"));
    auto* hex = line.window->findChild<QLabel*>(QStringLiteral("lblRXHex"));
    auto* box = line.window->findChild<QLineEdit*>(QStringLiteral("txtRX"));
    const ByteString megabyte = Chunk(kMiB);
    for (auto _ : state) {
        glyphs->setText(GlyphText(megabyte));
        hex->setText(HexDumpText(megabyte));
        box->setText(GlyphText(megabyte));
        line.window->repaint();
        state.PauseTiming();
        glyphs->clear();
        hex->clear();
        box->clear();
        line.window->repaint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BeforeWholeMegabyteIntoLabels)->Unit(benchmark::kMillisecond)->Iterations(3);

// 60 s of a 38400-baud line (3840 bytes a second) into the log and its open window, the
// event loop turning after every chunk as it does on a real line, painting what changed. Reported
// as processor time per 60 s of traffic; the share of a core is that divided by 60 s.
void LogWindowTraffic(benchmark::State& state, std::size_t chunkBytes, std::int64_t pauseUs,
                      bool shown = true) {
    constexpr std::int64_t kTrafficUs = 60'000'000;
    constexpr double kBytesPerUs = 3840.0 / 1'000'000;
    const ByteString chunk = Chunk(chunkBytes);
    std::size_t rows = 0;
    for (auto _ : state) {
        LineLog log;
        LineLogWindow window(log);
        window.model().setProtocolSource([] { return ProtocolId::Leitch; });
        window.resize(820, 420);
        if (shown) window.show();
        std::int64_t time = 0;
        while (time < kTrafficUs) {
            log.recordReceived(kLine, chunk, time);
            time +=
                static_cast<std::int64_t>(static_cast<double>(chunkBytes) / kBytesPerUs) + pauseUs;
            // The join timer would end an entry after its pause; time here is simulated.
            if (pauseUs > LineLog::kDefaultJoinGapMs * 1000) log.flush();
            QCoreApplication::processEvents();  // the view paints what changed
        }
        log.flush();
        QCoreApplication::processEvents();
        rows = log.entries().size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// An unbroken stream: 16-byte reads, joined into 512-byte rows.
void BM_LogWindow60sContinuous(benchmark::State& state) {
    LogWindowTraffic(state, 16, 0);
}
BENCHMARK(BM_LogWindow60sContinuous)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same stream into the log and its model with the window closed: the insert alone.
void BM_LogModel60sContinuousWindowClosed(benchmark::State& state) {
    LogWindowTraffic(state, 16, 0, false);
}
BENCHMARK(BM_LogModel60sContinuousWindowClosed)->Unit(benchmark::kMillisecond)->Iterations(1);

// Short answers, each after a pause just longer than the join gap: the most rows a
// 38400-baud line can make.
void BM_LogWindow60sShortAnswers(benchmark::State& state) {
    LogWindowTraffic(state, 8, 21000);
}
BENCHMARK(BM_LogWindow60sShortAnswers)->Unit(benchmark::kMillisecond)->Iterations(1);

// Rows of short answers into the open Line Log, one at a time with the event loop turning
// after each, timed per row: before the 16 MiB bound, and past it, where every new row pushes
// the oldest out. Both start from the same rows in the view, so the difference is the
// dropping alone.
void LogWindowRowsAtTheBound(benchmark::State& state, bool pastTheBound) {
    const ByteString answer = Chunk(8);
    LineLog log;
    // A full log of 8-byte answers, then (before the bound) twice the room for it.
    std::int64_t time = 0;
    while (log.droppedEntries() == 0) {
        log.recordReceived(kLine, answer, time += 23'000);
        log.flush();
    }
    if (!pastTheBound) log.setPayloadBudget(2 * LineLog::kDefaultPayloadBudget);
    LineLogWindow window(log);
    window.model().setProtocolSource([] { return ProtocolId::Leitch; });
    window.resize(820, 420);
    window.show();
    QCoreApplication::processEvents();
    const std::uint64_t droppedBefore = log.droppedEntries();
    for (auto _ : state) {
        log.recordReceived(kLine, answer, time += 23'000);
        log.flush();
        QCoreApplication::processEvents();  // the view paints what changed
    }
    const bool dropped = log.droppedEntries() > droppedBefore;
    if (dropped != pastTheBound) state.SkipWithError("the log was not where it should be");
    state.counters["rows"] = static_cast<double>(log.entries().size());
}

void BM_LogWindowRowBeforeTheBound(benchmark::State& state) {
    LogWindowRowsAtTheBound(state, false);
}
BENCHMARK(BM_LogWindowRowBeforeTheBound)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Iterations(3000);

void BM_LogWindowRowPastTheBound(benchmark::State& state) {
    LogWindowRowsAtTheBound(state, true);
}
BENCHMARK(BM_LogWindowRowPastTheBound)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Iterations(3000);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new kvl::WindowStyle);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
