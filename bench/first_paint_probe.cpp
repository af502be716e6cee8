// Preloaded into a Qt program by startup_bench: at the first paint of a window it reports
// the monotonic time, the resident memory, the window's size and the processor time used on the
// descriptor KVL_PROBE_FD, then ends the program at once. The program itself is the unchanged
// binary. With KVL_PROBE_SMAPS=FILE it also copies /proc/self/smaps there, to see which
// mappings the resident memory is in.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long ResidentKiB() {
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(statm);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void Report(QSize size) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    const long long cpuUs = (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000000LL +
                            used.ru_utime.tv_usec + used.ru_stime.tv_usec;
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%lld %ld %d %d %lld\n", ns, ResidentKiB(),
                                size.width(), size.height(), cpuUs);
    if (const char* dump = std::getenv("KVL_PROBE_SMAPS")) {
        std::FILE* in = std::fopen("/proc/self/smaps", "r");
        std::FILE* out = std::fopen(dump, "w");
        char buf[4096];
        std::size_t got;
        while (in && out && (got = std::fread(buf, 1, sizeof buf, in)) > 0)
            std::fwrite(buf, 1, got, out);
        if (in) std::fclose(in);
        if (out) std::fclose(out);
    }
    const char* fd = std::getenv("KVL_PROBE_FD");
    if (fd && n > 0 && ::write(std::atoi(fd), line, static_cast<std::size_t>(n)) < 0) {
        std::_Exit(3);
    }
    std::_Exit(0);
}

class FirstPaint : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_ && watched->isWidgetType()) {
            seen_ = true;
            // The whole window paints and flushes in this one turn of the event loop; the
            // report comes right after it, with the window's size for the floors to match.
            const QSize size = static_cast<QWidget*>(watched)->window()->size();
            QTimer::singleShot(0, [size] { Report(size); });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool seen_ = false;
};

void InstallProbe() {
    if (!std::getenv("KVL_PROBE_FD")) return;
    QCoreApplication::instance()->installEventFilter(new FirstPaint);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
