#include "WindowIcon.h"

#include <QImageReader>
#include <QPixmap>

namespace kvl {

QIcon WindowIcon() {
    static const QIcon icon = [] {
        QIcon sizes;
        for (const int size : {16, 24, 32, 48, 64}) {
            // Read as PNG with no format detection: a QPixmap made from a file name first asks
            // every image-format plug-in (SVG, JPEG, GIF, ICO) whether it reads the file, which
            // loads them all and Qt Svg with them.
            QImageReader reader(
                QStringLiteral(":/icons/%1x%1/apps/com.karvell.kvlrtr.png").arg(size), "png");
            reader.setAutoDetectImageFormat(false);
            sizes.addPixmap(QPixmap::fromImage(reader.read()));
        }
        return sizes;
    }();
    return icon;
}

}  // namespace kvl
