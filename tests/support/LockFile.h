#pragma once

#include <sys/types.h>

#include <string>

namespace kvl::test {

// The lock file Qt Serial Port keeps while a port is open: "LCK.." and the device name
// without "/dev/", slashes as underscores, in the first lock directory that holds it. Empty
// when no lock directory holds one.
std::string PortLockFile(const std::string& devicePath);

// Where a lock file for the device goes: the first lock directory that can be read and
// written (or that holds one already), as every program opening the device looks. Empty when
// there is none.
std::string PortLockPath(const std::string& devicePath);

// Whatever a test puts where a device's lock file goes, as another program (or damage) left
// it; removed with the object, whatever it has become.
class PlantedLock {
  public:
    enum class Form {
        AsciiPid,      // "%10d\n", as ser2net, minicom and the uucp tools write it
        BinaryPid,     // a native int, as older programs write it
        Directory,     // a directory in the lock file's place
        DanglingLink,  // a symbolic link to a file that does not exist
    };
    // A lock naming pid, or something else in its place.
    PlantedLock(const std::string& devicePath, Form form, pid_t pid = 0);
    // A lock file of these bytes.
    PlantedLock(const std::string& devicePath, const std::string& contents);
    ~PlantedLock();
    PlantedLock(const PlantedLock&) = delete;
    PlantedLock& operator=(const PlantedLock&) = delete;

    const std::string& path() const { return path_; }
    // Whether what was planted is still there as it was, byte for byte.
    bool intact() const;

  private:
    void writeFile(const std::string& contents);

    std::string path_;
    Form form_ = Form::AsciiPid;
    std::string contents_;
};

// A process that runs until the object goes, its PID alive for a lock to name: "sleep".
class LiveProcess {
  public:
    LiveProcess();
    ~LiveProcess();
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;

    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// The PID of a process that has ended, as a lock left by a program that crashed names.
pid_t EndedProcessId();

// What /proc calls the process: its command name, empty where /proc does not say.
std::string ProgramOf(pid_t pid);

// A symbolic link to a device, such as a by-id link to an adapter, removed with the object.
class DeviceLink {
  public:
    // name: the link's own name, in a fresh directory of its own.
    explicit DeviceLink(const std::string& devicePath, const std::string& name = "by-id-router");
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string directory_;
    std::string path_;
};

}  // namespace kvl::test
