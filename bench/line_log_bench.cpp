// The line log and the receive panels under load, each figure beside its floor, with the
// ratio and its spread over the repetitions printed at the end:
//   - the recorder taking 1 MiB in 64-byte chunks, beside copying the same chunks into a
//     string;
//   - Get of a full 1 MiB receive buffer into the Receive panels, new bytes each time (Qt skips
//     setting a text that did not change), and Clear after it, beside the same final texts set
//     into plain controls of the same places and fonts, and cleared from them;
//   - the main window, its port open, with its Line Log open taking 60 s of a 38400-baud
//     line (in simulated time), beside a QPlainTextEdit taking the hex of the same rows at most
//     ten times a second, as the Line Log shows them (processor time, share of a core);
//   - the open Line Log taking a row past its 16 MiB bound, beside a row before it.
// Runs on the offscreen platform, five repetitions interleaved unless told otherwise:
//   build/bin/line_log_bench [--benchmark_repetitions=N] [--benchmark_filter=REGEX]
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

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

ByteString Chunk(std::size_t size, unsigned seed = 0) {
    ByteString bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + seed * 13);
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
    // Fills the receive buffer with `count` bytes, as a router would; another `seed`, other
    // bytes.
    void routerSends(std::size_t count, unsigned seed = 0) {
        const ByteString piece = Chunk(4096, seed);
        // Without blocking: a write waiting for room would wait for the window, which reads
        // only when this thread turns its event loop.
        const int flags = ::fcntl(line_.routerEnd(), F_GETFL);
        ::fcntl(line_.routerEnd(), F_SETFL, flags | O_NONBLOCK);
        std::size_t sent = 0;
        while (sent < count) {
            const auto n =
                ::write(line_.routerEnd(), piece.data(), std::min(piece.size(), count - sent));
            if (n > 0) sent += static_cast<std::size_t>(n);
            QCoreApplication::processEvents(
                n > 0 ? QEventLoop::AllEvents : QEventLoop::WaitForMoreEvents, 10);
        }
        ::fcntl(line_.routerEnd(), F_SETFL, flags);
        while (window->comm().pendingInputCount() <
               static_cast<qsizetype>(std::min(count, SerialComm::kDefaultReceiveLimit))) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    }
    // Clicks and lets the window paint what changed, until the operator sees it.
    void click(const char* name) {
        QTest::mouseClick(window->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    int routerEnd() const { return line_.routerEnd(); }

  private:
    kvl::test::PtyPair line_;  // before the window, which opens its device

  public:
    std::unique_ptr<frmRTR> window;
};

// What Get changes: the Receive panels, the box, the notice and the count on the status line.
const char* const kGetShows[] = {"lblRX", "lblRXHex",  "lblRXMore",
                                 "txtRX", "lblNotice", "lblWaiting"};

void BM_GetFreshMegabyteIntoPanels(benchmark::State& state) {
    WindowOnPty line;
    unsigned seed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        line.routerSends(kMiB + 64 * 1024, ++seed);  // the oldest 64 KiB do not fit
        state.ResumeTiming();
        line.click("cmdGet");
    }
    if (line.window->received().size() != kMiB) state.SkipWithError("the buffer was not full");
}
BENCHMARK(BM_GetFreshMegabyteIntoPanels)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ClearAfterAFullGet(benchmark::State& state) {
    WindowOnPty line;
    unsigned seed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        line.routerSends(kMiB, ++seed);
        line.click("cmdGet");
        line.routerSends(kMiB, ++seed);
        QTest::qWait(300);  // the operator presses Clear once the count has followed the bytes
        state.ResumeTiming();
        line.click("cmdClear");
    }
}
BENCHMARK(BM_ClearAfterAFullGet)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor of Get and Clear: plain labels and a line box in the places, fonts and forms of
// the window's, in a plain window of its size, taking the texts two Gets of new bytes left in
// the window, in turn, so that every setting changes the text as each Get does.
class PlainPanels {
  public:
    PlainPanels() {
        WindowOnPty line;
        window_.resize(line.window->size());
        for (unsigned seed : {1u, 2u}) {
            line.routerSends(kMiB + 64 * 1024, seed);
            line.click("cmdGet");
            QStringList texts;
            for (const char* name : kGetShows) {
                const auto* shown = line.window->findChild<QWidget*>(QLatin1String(name));
                if (const auto* label = qobject_cast<const QLabel*>(shown)) {
                    texts << label->text();
                } else if (const auto* box = qobject_cast<const QLineEdit*>(shown)) {
                    texts << box->text();
                }
            }
            texts_.push_back(texts);
        }
        for (const char* name : kGetShows) {
            const auto* shown = line.window->findChild<QWidget*>(QLatin1String(name));
            QWidget* plain = nullptr;
            if (const auto* label = qobject_cast<const QLabel*>(shown)) {
                auto* copy = new QLabel(&window_);
                copy->setTextFormat(label->textFormat());
                copy->setWordWrap(label->wordWrap());
                copy->setAlignment(label->alignment());
                copy->setFrameStyle(label->frameStyle());
                plain = copy;
            } else {
                auto* copy = new QLineEdit(&window_);
                copy->setMaxLength(static_cast<const QLineEdit*>(shown)->maxLength());
                plain = copy;
            }
            plain->setFont(shown->font());
            plain->setGeometry(QRect(shown->mapTo(line.window.get(), QPoint(0, 0)), shown->size()));
            plain->setVisible(shown->isVisible());
            controls_.push_back(plain);
        }
        window_.show();
        QCoreApplication::processEvents();
    }
    void set(std::size_t which) {
        const QStringList& texts = texts_[which % texts_.size()];
        for (std::size_t i = 0; i < controls_.size(); ++i) {
            const QString& text = texts.value(static_cast<qsizetype>(i));
            if (auto* label = qobject_cast<QLabel*>(controls_[i])) {
                label->setText(text);
            } else {
                static_cast<QLineEdit*>(controls_[i])->setText(text);
            }
        }
        QCoreApplication::processEvents();  // paints what changed
    }
    // Every control blank, the line box too, though Clear leaves the window's box its text:
    // plain labels cleared beside a box that keeps 32 KiB repaint the box, whose foot they
    // lie under, and lay out all its text (5x the window's Clear), which is no floor.
    void clear() {
        for (QWidget* control : controls_) {
            if (auto* label = qobject_cast<QLabel*>(control)) {
                label->clear();
            } else {
                static_cast<QLineEdit*>(control)->clear();
            }
        }
        QCoreApplication::processEvents();
    }

  private:
    QWidget window_;
    std::vector<QWidget*> controls_;
    std::vector<QStringList> texts_;
};

void BM_FloorGetTextsIntoPlainControls(benchmark::State& state) {
    PlainPanels panels;
    std::size_t which = 0;
    for (auto _ : state) panels.set(which++);
}
BENCHMARK(BM_FloorGetTextsIntoPlainControls)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FloorClearPlainControls(benchmark::State& state) {
    PlainPanels panels;
    std::size_t which = 0;
    for (auto _ : state) {
        state.PauseTiming();
        panels.set(which++);
        state.ResumeTiming();
        panels.clear();
    }
}
BENCHMARK(BM_FloorClearPlainControls)->Unit(benchmark::kMillisecond)->Iterations(5);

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
        QCoreApplication::processEvents();
        state.PauseTiming();
        glyphs->clear();
        hex->clear();
        box->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BeforeWholeMegabyteIntoLabels)->Unit(benchmark::kMillisecond)->Iterations(3);

// 60 s of a 38400-baud line (3840 bytes a second) into the log alone, no window: the insert's
// own share. The event loop turns after every chunk as it does on a real line.
void BM_LogModel60sContinuousWindowClosed(benchmark::State& state) {
    constexpr std::int64_t kTrafficUs = 60'000'000;
    constexpr std::size_t kChunkBytes = 16;
    const ByteString chunk = Chunk(kChunkBytes);
    std::size_t rows = 0;
    for (auto _ : state) {
        LineLog log;
        LineLogWindow window(log);
        window.model().setProtocolSource([] { return ProtocolId::Leitch; });
        for (std::int64_t time = 0; time < kTrafficUs; time += kChunkBytes * 1'000'000 / 3840) {
            log.recordReceived(kLine, chunk, time);
            QCoreApplication::processEvents();
        }
        log.flush();
        QCoreApplication::processEvents();
        rows = log.entries().size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LogModel60sContinuousWindowClosed)->Unit(benchmark::kMillisecond)->Iterations(1);

// A minute of a 38400-baud line (3840 bytes a second) in `chunkBytes` reads, each `pauseUs`
// after the line has carried the one before, stamped in simulated time so that it runs
// faster than the line; `take(chunk, timeUs, endsRow)` gets each, the event loop turning
// after it as it does on a real line, painting what changed.
template <typename Take>
void MinuteOfTraffic(std::size_t chunkBytes, std::int64_t pauseUs, Take take) {
    constexpr std::int64_t kTrafficUs = 60'000'000;
    constexpr double kBytesPerUs = 3840.0 / 1'000'000;
    const ByteString chunk = Chunk(chunkBytes);
    const bool answers = pauseUs > LineLog::kDefaultJoinGapMs * 1000;
    const std::int64_t start = WallClockMicroseconds();
    for (std::int64_t time = 0; time < kTrafficUs;) {
        take(chunk, start + time, answers);
        time += static_cast<std::int64_t>(static_cast<double>(chunkBytes) / kBytesPerUs) + pauseUs;
        QCoreApplication::processEvents();
    }
}

// The main window, its port open, with its Line Log open beside it: the log taking the
// minute as the port would record it. The main window paints whatever the log's rows make it
// paint; what each read costs it on the port itself, in real time, busy_line_bench measures.
void WindowAndLogTraffic(benchmark::State& state, std::size_t chunkBytes, std::int64_t pauseUs) {
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto line = std::make_unique<WindowOnPty>();
        line->window->findChild<QToolButton*>(QStringLiteral("cmdLineLog"))->click();
        QCoreApplication::processEvents();
        LineLog& log = line->window->lineLog();
        const std::size_t before = log.entries().size();
        state.ResumeTiming();
        MinuteOfTraffic(chunkBytes, pauseUs,
                        [&](const ByteString& chunk, std::int64_t timeUs, bool endsRow) {
                            log.recordReceived(kLine, chunk, timeUs);
                            // The join timer would end an answer after its pause; time here is
                            // simulated.
                            if (endsRow) log.flush();
                        });
        log.flush();
        QCoreApplication::processEvents();
        rows = log.entries().size() - before;
        state.PauseTiming();
        line.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The floor of it: a plain QPlainTextEdit of the Line Log's size taking the hex of the same
// rows (512 bytes, or an answer), shown at most ten times a second of the traffic, as the Line
// Log announces its rows.
class PlainLog {
  public:
    PlainLog() {
        view_.setReadOnly(true);
        view_.resize(820, 420);
        view_.show();
        QCoreApplication::processEvents();
    }
    void take(const ByteString& chunk, std::int64_t timeUs, bool endsRow) {
        row_ += chunk;
        if (endsRow || row_.size() >= LineLog::kLongestEntry) endRow();
        if (timeUs - shownUs_ >= kShowEveryUs) show(timeUs);
    }
    void finish() {
        endRow();
        show(shownUs_ + kShowEveryUs);
    }
    std::size_t rows() const { return rows_; }

  private:
    static constexpr std::int64_t kShowEveryUs = 100'000;
    void endRow() {
        if (row_.empty()) return;
        static const char kDigits[] = "0123456789ABCDEF";
        if (!pending_.isEmpty()) pending_ += QLatin1Char('\n');
        for (const char c : row_) {
            const auto byte = static_cast<unsigned char>(c);
            pending_ += QLatin1Char(kDigits[byte >> 4]);
            pending_ += QLatin1Char(kDigits[byte & 15]);
            pending_ += QLatin1Char(' ');
        }
        ++rows_;
        row_.clear();
    }
    void show(std::int64_t timeUs) {
        if (pending_.isEmpty()) return;
        view_.appendPlainText(pending_);
        pending_.clear();
        shownUs_ = timeUs;
    }

    QPlainTextEdit view_;
    std::string row_;
    QString pending_;
    std::int64_t shownUs_ = 0;
    std::size_t rows_ = 0;
};

void FloorTraffic(benchmark::State& state, std::size_t chunkBytes, std::int64_t pauseUs) {
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto log = std::make_unique<PlainLog>();
        state.ResumeTiming();
        MinuteOfTraffic(chunkBytes, pauseUs,
                        [&](const ByteString& chunk, std::int64_t timeUs, bool endsRow) {
                            log->take(chunk, timeUs, endsRow);
                        });
        log->finish();
        QCoreApplication::processEvents();
        rows = log->rows();
        state.PauseTiming();
        log.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// An unbroken stream: 16-byte reads, joined into 512-byte rows.
void BM_LogWindow60sContinuous(benchmark::State& state) {
    WindowAndLogTraffic(state, 16, 0);
}
BENCHMARK(BM_LogWindow60sContinuous)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FloorPlainText60sContinuous(benchmark::State& state) {
    FloorTraffic(state, 16, 0);
}
BENCHMARK(BM_FloorPlainText60sContinuous)->Unit(benchmark::kMillisecond)->Iterations(1);

// Short answers, each after a pause just longer than the join gap: the most rows a
// 38400-baud line can make.
void BM_LogWindow60sShortAnswers(benchmark::State& state) {
    WindowAndLogTraffic(state, 8, 21000);
}
BENCHMARK(BM_LogWindow60sShortAnswers)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FloorPlainText60sShortAnswers(benchmark::State& state) {
    FloorTraffic(state, 8, 21000);
}
BENCHMARK(BM_FloorPlainText60sShortAnswers)->Unit(benchmark::kMillisecond)->Iterations(1);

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

// Each figure beside its floor: the ratio of the medians over the repetitions, and the
// spread of the ratio repetition by repetition (lowest to highest).
struct Beside {
    const char* figure;
    const char* floor;
    const char* what;
    double shareOverSeconds = 0;  // > 0: also print the share of a core over that traffic
};
const Beside kBeside[] = {
    {"BM_RecorderAppend1MiB/gap_us:1000", "BM_FloorCopy1MiB", "recorder, joined chunks"},
    {"BM_RecorderAppend1MiB/gap_us:25000", "BM_FloorCopy1MiB", "recorder, a row a chunk"},
    {"BM_GetFreshMegabyteIntoPanels", "BM_FloorGetTextsIntoPlainControls", "Get of 1 MiB"},
    {"BM_ClearAfterAFullGet", "BM_FloorClearPlainControls", "Clear after it"},
    {"BM_BeforeWholeMegabyteIntoLabels", "BM_FloorGetTextsIntoPlainControls", "Get as it once was"},
    {"BM_LogWindow60sContinuous", "BM_FloorPlainText60sContinuous",
     "window and Line Log, a minute unbroken", 60},
    {"BM_LogWindow60sShortAnswers", "BM_FloorPlainText60sShortAnswers",
     "window and Line Log, a minute of answers", 60},
    {"BM_LogWindowRowPastTheBound", "BM_LogWindowRowBeforeTheBound", "Line Log row past its bound"},
};

class BesideReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            seconds_[name].push_back(run.GetAdjustedCPUTime() /
                                     benchmark::GetTimeUnitMultiplier(run.time_unit));
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf(
            "\nprocessor time beside the floor: ratio of the medians "
            "(lowest-highest of the repetitions' ratios)\n");
        for (const Beside& pair : kBeside) {
            const auto mine = seconds_.find(pair.figure);
            const auto floor = seconds_.find(pair.floor);
            if (mine == seconds_.end() || floor == seconds_.end()) continue;
            std::vector<double> ratios;
            for (std::size_t i = 0; i < std::min(mine->second.size(), floor->second.size()); ++i)
                ratios.push_back(mine->second[i] / floor->second[i]);
            std::sort(ratios.begin(), ratios.end());
            std::printf("  %-42s %6.2fx (%.2f-%.2f) beside %s", pair.what,
                        Median(mine->second) / Median(floor->second), ratios.front(), ratios.back(),
                        pair.floor);
            if (pair.shareOverSeconds > 0) {
                std::printf("; %.1f %% of a core beside %.1f %%",
                            100 * Median(mine->second) / pair.shareOverSeconds,
                            100 * Median(floor->second) / pair.shareOverSeconds);
            }
            std::printf("\n");
        }
    }

  private:
    static double Median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    std::map<std::string, std::vector<double>> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new kvl::WindowStyle);
    // Five repetitions, interleaved, unless the command line says otherwise: the spread of
    // each ratio comes from them.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string interleaved = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char* arg) {
            return std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
        })) {
        args.push_back(repetitions.data());
        args.push_back(interleaved.data());
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    BesideReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
