#pragma once

#include <QString>

#include <string>

// Text as the window and the companion hand it to the codecs, and as their messages quote it.
namespace kvl {

// A label as it enters the record: one byte per character. The label box and the companion
// accept printable Latin-1 characters only, so nothing is lost.
std::string LabelBytes(const QString& label);

// A value as a message quotes it: in double quotes, with control characters written as \xNN
// so that the message stays one line.
QString Quoted(const QString& value);

}  // namespace kvl
