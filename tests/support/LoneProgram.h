#pragma once

#include <QString>
#include <QTemporaryDir>

namespace kvl::test {

// A copy of one of the programs in a bin/ folder of its own, with no network transport where
// the copy looks for it, as a broken install would leave it.
class LoneProgram {
  public:
    explicit LoneProgram(const QString& original);

    // False when the copy could not be made.
    bool ok() const { return ok_; }
    const QString& path() const { return path_; }
    // Where the copy looks for the network transport.
    const QString& transportPath() const { return transportPath_; }

  private:
    QTemporaryDir root_;
    QString path_;
    QString transportPath_;
    bool ok_ = false;
};

}  // namespace kvl::test
