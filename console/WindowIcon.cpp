/*
 * Decodes compiled-in PNG images and gathers five sizes of one into the program's icon.
 */
#include "WindowIcon.h"

#include <QImageReader>
#include <QPixmap>

namespace kvl {

QImage ResourcePng(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QIcon WindowIcon() {
    // Built at the first call, which needs a running QGuiApplication for QPixmap, then shared.
    static const QIcon icon = [] {
        QIcon sizes;
        for (const int size : {16, 24, 32, 48, 64}) {
            sizes.addPixmap(QPixmap::fromImage(ResourcePng(
                QStringLiteral(":/icons/%1x%1/apps/com.karvell.kvlrtr.png").arg(size))));
        }
        return sizes;
    }();
    return icon;
}

}  // namespace kvl
