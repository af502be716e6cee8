#include "LockFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace kvl::test {

std::string PortLockFile(const std::string& devicePath) {
    std::string name = devicePath.rfind("/dev/", 0) == 0 ? devicePath.substr(5) : devicePath;
    std::replace(name.begin(), name.end(), '/', '_');
    for (const char* directory : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                  "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock"}) {
        const std::string path = std::string(directory) + "/LCK.." + name;
        if (::access(path.c_str(), F_OK) == 0) return path;
    }
    return {};
}

DeviceLink::DeviceLink(const std::string& devicePath) {
    char pattern[] = "/tmp/kvl-link-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    path_ = directory_ + "/by-id-router";
    if (::symlink(devicePath.c_str(), path_.c_str()) != 0) {
        ::rmdir(directory_.c_str());
        throw std::runtime_error("symlink failed");
    }
}

DeviceLink::~DeviceLink() {
    ::unlink(path_.c_str());
    ::rmdir(directory_.c_str());
}

}  // namespace kvl::test
