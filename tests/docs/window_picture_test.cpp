// The README's picture of the window, docs/window.png, is what kvlrtr-screenshot draws from this
// build, pixel for pixel: a window that changes makes this fail until the picture is drawn
// again (the drawing is left in the build folder, to be copied over docs/window.png).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ReadmePicture, IsWhatTheScreenshotToolDraws) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString drawn = scratch.filePath(QStringLiteral("window.png"));
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(KVLRTR_SCREENSHOT), {drawn});
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAll().toStdString();

    const QImage picture =
        QImage(QStringLiteral(KVL_README_PICTURE)).convertToFormat(QImage::Format_RGB32);
    const QImage drawing = QImage(drawn).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(drawing.isNull()) << "kvlrtr-screenshot wrote no picture";
    if (picture == drawing) return;

    const QString kept = QStringLiteral(KVL_DRAWN_PICTURE);
    QDir().mkpath(QFileInfo(kept).path());
    QFile::remove(kept);
    QFile::copy(drawn, kept);
    qsizetype differing = 0;
    if (picture.size() == drawing.size()) {
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                differing += picture.pixel(x, y) != drawing.pixel(x, y);
        }
    }
    ADD_FAILURE() << KVL_README_PICTURE << " (" << picture.width() << "x" << picture.height()
                  << ") is not what kvlrtr-screenshot draws (" << drawing.width() << "x"
                  << drawing.height()
                  << (differing ? ", " + std::to_string(differing) + " pixels differ"
                                : std::string())
                  << "): copy " << kept.toStdString() << " over it";
}

}  // namespace
