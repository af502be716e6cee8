#pragma once

#include <cstddef>
#include <string>

namespace kvl::test {

// A disk of a few KiB of its own: a tmpfs mounted on a scratch directory, so that a file on it
// meets a full disk part-way through a write, with ENOSPC, as a real disk does. Mounting needs
// root (or CAP_SYS_ADMIN in the test's namespace); where it is not allowed, ready() is false and
// whyNot() says so, for the test to skip with.
class SmallDisk {
  public:
    explicit SmallDisk(std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ready() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace kvl::test
