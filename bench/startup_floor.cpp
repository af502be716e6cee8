// The floors of the start-up benchmark: a Qt window with one text label, and a bare one.
//   startup_floor_label   startup_floor_bare
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
#ifdef KVL_FLOOR_LABEL
    QLabel window(QStringLiteral("Karvell (KVL) Router Protocol Test Program"));
#else
    QWidget window;
#endif
    window.show();
    return QApplication::exec();
}
