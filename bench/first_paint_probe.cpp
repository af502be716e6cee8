// Preloaded into a Qt program by startup_bench: at the first paint of a window it reports
// the monotonic time and the resident memory on the descriptor KVL_PROBE_FD, then ends the
// program at once. The program itself is the unchanged binary.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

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

void Report() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%lld %ld\n", ns, ResidentKiB());
    const char* fd = std::getenv("KVL_PROBE_FD");
    if (fd && n > 0 && ::write(std::atoi(fd), line, static_cast<std::size_t>(n)) < 0) {
        std::_Exit(3);
    }
    std::_Exit(0);
}

class FirstPaint : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // The whole window paints and flushes in this one turn of the event loop; the
            // report comes right after it.
            QTimer::singleShot(0, [] { Report(); });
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
