// The ports file, each figure beside its floor:
//   - reading a ports file of N named ports (ReadPortsFile), beside reading the same bytes
//     and splitting them into lines; the time per line stays flat as N grows;
//   - the port list opening again on an unchanged file of N ports (the reading is kept), and
//     on a file changed since (read again), in a window on the offscreen platform, beside a
//     plain combo box taking the same 40 000 names.
// Five repetitions interleaved unless told otherwise, ending in the ratios to the floors with
// their spread. Runs on the offscreen platform: build/bin/ports_file_bench
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include "BesideReporter.h"

#include "PortCatalog.h"
#include "PortList.h"
#include "UserFile.h"
#include "WindowStyle.h"
#include "frmRTR.h"

namespace {

using namespace kvl;

// N lines "P00001 = /dev/ttyS1", each a name of its own, one in four with line settings:
// 40 000 of them stay within the file's limit of 1 MiB.
QByteArray PortsText(int lines) {
    QByteArray text;
    for (int i = 1; i <= lines; ++i) {
        text += QStringLiteral("P%1 = /dev/ttyS%2%3\n")
                    .arg(i, 5, 10, QLatin1Char('0'))
                    .arg(i % 32)
                    .arg(i % 4 == 0 ? QStringLiteral(" 9600,N,8,1") : QString())
                    .toLatin1();
    }
    return text;
}

void Write(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(text);
}

void BM_ReadPortsFile(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ports.conf"));
    Write(path, PortsText(lines));
    for (auto _ : state) {
        const PortsFile file = ReadPortsFile(path);
        if (file.ports.size() != lines) std::abort();
        benchmark::DoNotOptimize(file.ports.size());
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ReadPortsFile)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);

// The floor: the same file read and cut into lines, nothing parsed.
void BM_ReadAndSplitFloor(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("ports.conf"));
    Write(path, PortsText(lines));
    for (auto _ : state) {
        const std::optional<QByteArray> bytes = UserFile::Read(path, nullptr);
        const QList<QByteArray> split = bytes->split('\n');
        benchmark::DoNotOptimize(split.size());
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ReadAndSplitFloor)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);

// The Comm Port list opening on a ports file of 40 000 ports: argument 0 leaves the file as
// it is, 1 changes it before each opening.
void BM_PortListOpens40000(benchmark::State& state) {
    const bool changed = state.range(0) != 0;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QDir().mkpath(config.filePath(QStringLiteral("kvlrtr")));
    const QString path = PortsFilePath();
    QByteArray text = PortsText(40000);
    Write(path, text);
    frmRTR window(
        PortDevice, nullptr, [] { return QList<PresentPort>{}; }, false);
    auto* box = window.findChild<QComboBox*>(QStringLiteral("cmbPort"));
    int round = 0;
    for (auto _ : state) {
        if (changed) {
            state.PauseTiming();
            text += QStringLiteral("Extra %1 = /dev/ttyS0\n").arg(++round).toLatin1();
            Write(path, text);
            state.ResumeTiming();
        }
        window.portList().refresh();
        benchmark::DoNotOptimize(box->count());
    }
}
BENCHMARK(BM_PortListOpens40000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor of the list opening: a plain combo box filled with the same 40 000 names.
void BM_FloorComboBox40000(benchmark::State& state) {
    QStringList names;
    names.reserve(40000);
    for (int i = 1; i <= 40000; ++i) names << QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0'));
    QComboBox box;
    for (auto _ : state) {
        box.clear();
        box.addItems(names);
        benchmark::DoNotOptimize(box.count());
    }
}
BENCHMARK(BM_FloorComboBox40000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Karvell"));
    QCoreApplication::setApplicationName(QStringLiteral("kvlrtr-bench"));
    QApplication::setStyle(new kvl::WindowStyle);
    std::vector<char*> args = kvl::bench::WithRepetitions(argc, argv);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    kvl::bench::BesideReporter reporter({
        {"BM_ReadPortsFile/5000", "BM_ReadAndSplitFloor/5000", "reading 5 000 ports"},
        {"BM_ReadPortsFile/10000", "BM_ReadAndSplitFloor/10000", "reading 10 000 ports"},
        {"BM_ReadPortsFile/20000", "BM_ReadAndSplitFloor/20000", "reading 20 000 ports"},
        {"BM_ReadPortsFile/40000", "BM_ReadAndSplitFloor/40000", "reading 40 000 ports"},
        {"BM_PortListOpens40000/0", "BM_FloorComboBox40000", "list opening, file unchanged"},
        {"BM_PortListOpens40000/1", "BM_FloorComboBox40000", "list opening, file changed"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
