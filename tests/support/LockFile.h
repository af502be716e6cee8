#pragma once

#include <string>

namespace kvl::test {

// The lock file Qt Serial Port keeps while a port is open: "LCK.." and the device name
// without "/dev/", slashes as underscores, in the first lock directory that holds it. Empty
// when no lock directory holds one.
std::string PortLockFile(const std::string& devicePath);

// A symbolic link to a device, such as a by-id link to an adapter, removed with the object.
class DeviceLink {
  public:
    explicit DeviceLink(const std::string& devicePath);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string directory_;
    std::string path_;
};

}  // namespace kvl::test
