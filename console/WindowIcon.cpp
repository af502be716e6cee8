#include "WindowIcon.h"

#include <QPixmap>

namespace kvl {

QIcon WindowIcon() {
    static const QIcon icon = [] {
        QIcon sizes;
        for (const int size : {16, 24, 32, 48, 64}) {
            // Straight from the pixmaps: a QIcon made from a file name would first look for an
            // icon engine plug-in for its suffix.
            sizes.addPixmap(
                QPixmap(QStringLiteral(":/icons/%1x%1/apps/com.karvell.kvlrtr.png").arg(size)));
        }
        return sizes;
    }();
    return icon;
}

}  // namespace kvl
