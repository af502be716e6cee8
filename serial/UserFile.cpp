/*
 * Examines, reads and checks a configuration file by its path. Examine classifies the path with
 * lstat and stat; Read starts from that result, opens the file, checks the open descriptor again
 * and returns at most kSizeLimit bytes. WriteProblem asks in advance whether a target could be
 * written, and NotText works on bytes alone and touches no file. No state is kept between calls,
 * and failures come back as pieces of message text.
 */
#include "UserFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvl::UserFile {

namespace {

QString Cause(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// "a FIFO", "a folder": what a file of this mode is, for a message.
QString KindOf(mode_t mode) {
    if (S_ISCHR(mode)) return QStringLiteral("a character device");
    if (S_ISBLK(mode)) return QStringLiteral("a block device");
    if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("a special file");
}

qint64 ModifiedNs(const struct stat& status) {
    // The cast comes before the multiplication, so the product is 64 bits wide: 2 s and 5 ns give
    // 2000000005.
    return static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

}  // namespace

QString SizeLimitText() {
    return QStringLiteral("%1 MiB").arg(kSizeLimit / (1024 * 1024));
}

Examined Examine(const QString& path) {
    Examined result;
    result.target = path;
    const QByteArray native = Native(path);
    struct stat own {};
    // lstat looks at the link itself, so a link that leads nowhere is reported as Other and not as
    // Missing.
    if (::lstat(native.constData(), &own) != 0) {
        // A folder on the way that is a file holds no file either; writing names it.
        if (errno == ENOENT || errno == ENOTDIR) return result;
        result.kind = Kind::Other;
        result.what = QStringLiteral("a path that cannot be examined (%1)").arg(Cause(errno));
        return result;
    }
    struct stat followed = own;
    QString link;
    if (S_ISLNK(own.st_mode)) {
        // The link text is built before stat runs, so nothing comes between stat and the reading
        // of its errno.
        link = QStringLiteral("a link to %1").arg(QFileInfo(path).symLinkTarget());
        if (::stat(native.constData(), &followed) != 0) {
            result.kind = Kind::Other;
            result.what =
                errno == ENOENT
                    ? QStringLiteral("%1, which does not exist").arg(link)
                    : QStringLiteral("%1, which cannot be followed (%2)").arg(link, Cause(errno));
            return result;
        }
    }
    if (!S_ISREG(followed.st_mode)) {
        result.kind = Kind::Other;
        const QString kind = KindOf(followed.st_mode) + QStringLiteral(", not a regular file");
        result.what = link.isEmpty() ? kind : QStringLiteral("%1, %2").arg(link, kind);
        return result;
    }
    result.kind = Kind::Regular;
    // canonicalFilePath follows the whole chain of links, so target names the final file and not
    // another link.
    if (!link.isEmpty()) result.target = QFileInfo(path).canonicalFilePath();
    result.size = static_cast<qint64>(followed.st_size);
    result.modifiedNs = ModifiedNs(followed);
    return result;
}

std::optional<QByteArray> Read(const QString& path, QString* why) {
    auto fail = [&](const QString& reason) -> std::optional<QByteArray> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // A device node is never opened: opening a serial device alone raises its lines.
    const Examined examined = Examine(path);
    // Missing is let through: open then fails with ENOENT and gives the reason.
    if (examined.kind == Kind::Other) return fail(QStringLiteral("is %1").arg(examined.what));
    // Non-blocking, so that a FIFO put in its place since is never waited on.
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(QStringLiteral("cannot be read (%1)").arg(Cause(errno)));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    // Checks the file really opened, which may differ from the one Examine saw at this path.
    if (::fstat(fd, &status) != 0) {
        return fail(QStringLiteral("cannot be read (%1)").arg(Cause(errno)));
    }
    if (!S_ISREG(status.st_mode)) {
        return fail(QStringLiteral("is %1, not a regular file").arg(KindOf(status.st_mode)));
    }
    const QString tooLarge =
        QStringLiteral("is larger than %1, the limit for this file").arg(SizeLimitText());
    if (status.st_size > kSizeLimit) return fail(tooLarge);
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(status.st_size) + 1);  // one more tells a file grown
    qsizetype filled = 0;
    for (;;) {
        // A full buffer means the file grew after fstat. It doubles up to kSizeLimit + 1 bytes;
        // filling even that proves the file too large. Growing here also keeps read from being
        // asked for 0 bytes, whose result of 0 would pass for the end of the file.
        if (filled == bytes.size()) {
            if (bytes.size() > kSizeLimit) return fail(tooLarge);
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, kSizeLimit + 1));
        }
        const ssize_t got =
            ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(QStringLiteral("cannot be read (%1)").arg(Cause(errno)));
        if (got == 0) break;
        filled += got;
    }
    if (filled > kSizeLimit) return fail(tooLarge);
    bytes.truncate(filled);
    return bytes;
}

QString WriteProblem(const QString& target) {
    const QString folder = QFileInfo(target).absolutePath();
    // The nearest folder on the way that is there: the rest is made when the file is written.
    QString existing = folder;
    struct stat status {};
    // Climbs until something exists: for /a/b/c/ports with only /a there, it tries /a/b/c, /a/b,
    // then /a. ENOTDIR climbs too, so that the file standing in the way is itself reached and
    // named below.
    while (::stat(Native(existing).constData(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            return QStringLiteral("the folder %1 cannot be reached (%2)").arg(folder, Cause(errno));
        }
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing) break;
        existing = parent;
    }
    if (!S_ISDIR(status.st_mode)) {
        return existing == folder
                   ? QStringLiteral("%1 is not a folder").arg(folder)
                   : QStringLiteral("the folder %1 cannot be made, as %2 is not a folder")
                         .arg(folder, existing);
    }
    // Making an entry in a folder takes both write and search permission.
    if (::access(Native(existing).constData(), W_OK | X_OK) != 0) {
        return existing == folder ? QStringLiteral("the folder %1 cannot be written (%2)")
                                        .arg(folder, Cause(errno))
                                  : QStringLiteral("the folder %1 cannot be made in %2 (%3)")
                                        .arg(folder, existing, Cause(errno));
    }
    // A target that does not exist yet is no problem; the W_OK check comes last, so errno is its
    // own.
    if (existing == folder && ::access(Native(target).constData(), F_OK) == 0 &&
        ::access(Native(target).constData(), W_OK) != 0) {
        return QStringLiteral("%1 cannot be written (%2)").arg(target, Cause(errno));
    }
    return {};
}

QString NotText(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    auto at = [&](qsizetype offset) {
        return QStringLiteral("byte 0x%1 at offset %2")
            .arg(data[offset], 2, 16, QLatin1Char('0'))
            .arg(offset);
    };
    for (qsizetype i = 0; i < size;) {
        const unsigned char c = data[i];
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return at(i);
            ++i;
            continue;
        }
        // UTF-8: the lead byte gives the length and the range of the byte after it.
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        // 0xC0 and 0xC1 could only spell ASCII in two bytes, so two-byte leads begin at 0xC2.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // 0xE0 followed by less than 0xA0 would encode a value below U+0800, which fits two
            // bytes.
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return at(i);
        }
        // A sequence cut off by the end of the data is reported at its lead byte.
        if (i + length > size) return at(i);
        for (int k = 1; k < length; ++k) {
            const unsigned char next = data[i + k];
            // Names the byte that breaks the sequence, not its lead: for C3 28 at offset 5, byte
            // 0x28 at offset 6.
            if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) {
                return at(i + k);
            }
        }
        i += length;
    }
    return {};
}

}  // namespace kvl::UserFile
