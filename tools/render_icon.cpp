// Renders the program's SVG icon to square PNGs for the icon theme, at build time:
//   kvlrtr-render-icon ICON.svg OUTPUT_DIR NAME SIZE...
// writes OUTPUT_DIR/SIZExSIZE/apps/NAME.png for each size, for menus that want bitmaps.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Sizes are handled one after another, so PNGs written before a bad size or a failed save stay on
// disk. The exit code is 2 for unusable arguments and 1 when the icon cannot be drawn or a file
// cannot be written.
int main(int argc, char* argv[]) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: kvlrtr-render-icon ICON.svg OUTPUT_DIR NAME SIZE...\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "kvlrtr-render-icon: %s is not an SVG image that can be drawn\n",
                     argv[1]);
        return 1;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool numeric = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&numeric);
        // toInt() refuses text such as "48px" as a whole, which leaves numeric false.
        if (!numeric || size < 8 || size > 1024) {
            std::fprintf(stderr, "kvlrtr-render-icon: %s is not an icon size from 8 to 1024\n",
                         argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, which would show wherever the icon draws nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        // The painter must let go of the image before it is saved.
        painter.end();
        // Both markers take the same value, so 48 gives "48x48/apps".
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = output.filePath(folder + QLatin1Char('/') + name + ".png");
        if (!output.mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "kvlrtr-render-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
