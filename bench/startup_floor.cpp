// The floors of the start-up benchmark: a Qt window with one text label, and a bare one, each
// the size given (startup_bench passes the window's own size, so that every program paints
// and holds the same area).
//   startup_floor_label [WIDTH HEIGHT]   startup_floor_bare [WIDTH HEIGHT]
#include <QApplication>
#include <QLabel>

#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
#ifdef KVL_FLOOR_LABEL
    QLabel window(QStringLiteral("Karvell (KVL) Router Protocol Test Program"));
#else
    QWidget window;
#endif
    if (argc == 3) window.resize(std::atoi(argv[1]), std::atoi(argv[2]));
    window.show();
    return QApplication::exec();
}
