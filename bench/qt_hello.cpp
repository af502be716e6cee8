// The floor of one kvlrtr-cli call: a Qt Core program that starts and prints one line.
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::puts("hello");
    return 0;
}
