// The crosspoint view with 1024 x 8 cells known: the time of a full refresh from the model (every
// cell read again and the table painted), of a model reset and of a page of scrolling, each
// against the 16 ms of a 60 Hz frame; and the memory the view takes beyond the main window
// without it. On the offscreen platform, in this process.
//   build/bin/crosspoint_view_bench [--samples N]
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "CrosspointModel.h"
#include "CrosspointWindow.h"
#include "LineLog.h"
#include "WindowStyle.h"
#include "frmRTR.h"

namespace {

constexpr double kFrameMs = 16.0;

// Resident memory now, in bytes, after returning what the allocator holds free.
double ResidentBytes() {
    QCoreApplication::processEvents();
    ::malloc_trim(0);
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// Every destination known on every level, from every origin in turn.
void FillEveryCell(kvl::CrosspointModel& model) {
    const kvl::Knowledge origins[] = {kvl::Knowledge::Sent, kvl::Knowledge::Tap,
                                      kvl::Knowledge::Router, kvl::Knowledge::Simulated};
    const std::int64_t now = kvl::WallClockMicroseconds();
    for (int destination = 1; destination <= kvl::CrosspointState::kDestinations; ++destination) {
        kvl::ReadFrame take;
        take.op = kvl::FrameOp::Take;
        take.destination = destination;
        std::array<int, kvl::kFrameLevelCount> sources{};
        for (int level = 1; level <= kvl::kFrameLevelCount; ++level) {
            take.selectLevel(level);
            sources[level - 1] = (destination * 7 + level * 131) % 1024 + 1;
        }
        take.levelSources = sources;
        model.applyFrame(kvl::ProtocolId::Leitch, take, origins[destination % 4], now);
    }
}

struct Figures {
    double median;
    double worst;
};

template <typename Step>
Figures Time(int samples, Step step) {
    std::vector<double> ms;
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer clock;
        clock.start();
        step(i);
        ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void Print(const char* what, const Figures& f) {
    std::printf("  %-44s median %6.2f ms, worst %6.2f ms: %.2fx of the 16 ms frame (worst %.2fx)\n",
                what, f.median, f.worst, f.median / kFrameMs, f.worst / kFrameMs);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int samples = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--samples") == 0) samples = std::max(3, std::atoi(argv[i + 1]));
    }
    QApplication app(argc, argv);
    QApplication::setStyle(new kvl::WindowStyle);

    kvl::frmRTR window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    QTest::qWait(50);
    const double without = ResidentBytes();

    window.showCrosspoints();
    kvl::CrosspointWindow& view = window.crosspointWindow();
    if (!QTest::qWaitForWindowExposed(&view)) return 1;
    // As tall as the screen lets it be: the most rows a refresh paints.
    if (const QScreen* screen = view.screen()) {
        view.resize(view.width(), screen->availableGeometry().height() -
                                      (view.frameGeometry().height() - view.height()));
    }
    QTest::qWait(50);
    kvl::CrosspointModel& model = view.model();
    model.setMarkMs(0);
    FillEveryCell(model);
    QTableView* table = view.view();
    QScrollBar* bar = table->verticalScrollBar();
    // Every row painted once: down the whole table a page at a time.
    for (int at = 0; at <= bar->maximum(); at += bar->pageStep()) {
        bar->setValue(at);
        table->viewport()->repaint();
    }
    bar->setValue(0);
    QTest::qWait(50);
    const double with = ResidentBytes();

    std::printf("Crosspoint view, 1024 destinations x 8 levels known, %d samples, %dx%d table\n",
                samples, table->viewport()->width(), table->viewport()->height());
    Print("full refresh (every cell read and painted)", Time(samples, [&](int) {
              emit model.dataChanged(model.index(0, 0),
                                     model.index(model.rowCount() - 1, model.columnCount() - 1));
              table->viewport()->repaint();
          }));
    Print("model reset (range 1-1024 shown afresh)", Time(samples, [&](int i) {
              model.setRange(1, i % 2 == 0 ? 1023 : 1024);
              table->viewport()->repaint();
          }));
    model.setRange(1, 1024);
    Print("a page of scrolling", Time(samples, [&](int i) {
              bar->setValue((i * bar->pageStep()) % (bar->maximum() + 1));
              table->viewport()->repaint();
          }));
    Print("every cell known again (8192 cells, a paint)", Time(samples / 4, [&](int) {
              FillEveryCell(model);
              QCoreApplication::processEvents();
              table->viewport()->repaint();
          }));
    const double mib = (with - without) / (1024.0 * 1024.0);
    std::printf(
        "  memory beyond the main window without the view: %.1f MiB (%.2fx of the "
        "10 MiB allowed)\n",
        mib, mib / 10.0);
    return 0;
}
