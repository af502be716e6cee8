#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kvl {

// A file of the user's configuration (the window's settings, the ports file), which the
// program reads and may rewrite. Only a regular file is either: a FIFO would keep the reader
// waiting for ever, a device node would be opened as a device, and a rewrite would put a text
// file in the place of either. A symbolic link counts as the file it leads to, the way dotfile
// managers keep such files.
namespace UserFile {

// The most either file may hold; past it the file is refused, not read in part.
inline constexpr qint64 kSizeLimit = 1024 * 1024;
// "1 MiB", for messages.
QString SizeLimitText();

enum class Kind {
    Missing,  // nothing there (not even a link): nothing saved yet
    Regular,  // a regular file, or a link that leads to one
    Other,    // anything else: left alone
};

struct Examined {
    Kind kind = Kind::Missing;
    // The regular file a link leads to, or the path itself.
    QString target;
    qint64 size = 0;
    qint64 modifiedNs = 0;  // the modification time, in ns since the epoch
    // For Other: what stands there, as a message says it ("a FIFO, not a regular file", "a
    // link to /dev/null, a character device, not a regular file", "a link to /x/y, which does
    // not exist").
    QString what;
};

// Looks at the path without opening it.
Examined Examine(const QString& path);

// Reads a regular file of at most kSizeLimit bytes, never waiting on it (a FIFO put in its
// place since it was examined is refused, not waited on). On failure, *why says why
// ("cannot be read: Permission denied", "is larger than 1 MiB, the limit").
std::optional<QByteArray> Read(const QString& path, QString* why);

// Why the file could not be written where it is: its folder cannot be made or written to, or
// the file itself is read-only. Empty when nothing stands in the way.
QString WriteProblem(const QString& target);

// The first byte that text never holds (a control character but tab, CR and LF, or a
// sequence that is not UTF-8), as "byte 0x00 at offset 7"; empty for text.
QString NotText(const QByteArray& bytes);

}  // namespace UserFile

}  // namespace kvl
