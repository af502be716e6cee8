/*
 * Copies a program into a temporary bin folder and works out, relative to that folder, the path
 * where the copy's network transport would be.
 */
#include "LoneProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvl::test {

LoneProgram::LoneProgram(const QString& original) {
    const QString bin = root_.filePath(QStringLiteral("bin"));
    path_ = bin + QLatin1Char('/') + QFileInfo(original).fileName();
    transportPath_ =
        QDir::cleanPath(bin + QStringLiteral("/" KVL_NETWORK_TRANSPORT_DIR "/kvlrtr-network.so"));
    ok_ = root_.isValid() && QDir().mkpath(bin) && QFile::copy(original, path_);
}

}  // namespace kvl::test
