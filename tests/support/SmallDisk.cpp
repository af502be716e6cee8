/*
 * Mounts a size-limited tmpfs on a fresh scratch directory and undoes both in the destructor, with
 * path_ and mounted_ recording how far construction got.
 */
#include "SmallDisk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kvl::test {

SmallDisk::SmallDisk(std::size_t bytes) {
    char pattern[] = "/tmp/kvl-small-disk-XXXXXX";
    if (!::mkdtemp(pattern)) {
        whyNot_ = std::string("no scratch directory for the small disk: ") + std::strerror(errno);
        return;
    }
    path_ = pattern;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                options.c_str()) != 0) {
        whyNot_ = "a small tmpfs cannot be mounted here (" + std::string(std::strerror(errno)) +
                  "; mounting needs root or CAP_SYS_ADMIN), so no disk fills part-way";
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH takes the mount off the directory even while a file on it is open, so that rmdir
    // can then remove the directory.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
}

}  // namespace kvl::test
