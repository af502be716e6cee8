/*
 * Finds and plants the lock files that programs leave beside a serial device, and supplies the
 * process ids and device links that go with them. The lock's name comes from the device path and
 * is tried in a fixed list of directories. A planted lock remembers its form and contents, and its
 * destructor removes it if both still match what is on disk. The helper objects clean up after
 * themselves as well: the process is killed and reaped, the link and its directory are deleted.
 */
#include "LockFile.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace kvl::test {

namespace {

// The lock directories every opener of a serial device looks in, in its order.
constexpr const char* kLockDirectories[] = {"/var/lock",         "/etc/locks", "/var/spool/locks",
                                            "/var/spool/uucp",   "/tmp",       "/var/tmp",
                                            "/var/lock/lockdev", "/run/lock"};

// The name starts with a slash so that it can be appended to a directory: /dev/pts/3 gives
// /LCK..pts_3, and a path outside /dev keeps its leading slash as an underscore.
std::string LockName(const std::string& devicePath) {
    std::string name = devicePath.rfind("/dev/", 0) == 0 ? devicePath.substr(5) : devicePath;
    std::replace(name.begin(), name.end(), '/', '_');
    return "/LCK.." + name;
}

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string PortLockFile(const std::string& devicePath) {
    for (const char* directory : kLockDirectories) {
        const std::string path = directory + LockName(devicePath);
        // access follows links, so a dangling link is not reported here, while PortLockPath finds
        // it with lstat.
        if (::access(path.c_str(), F_OK) == 0) return path;
    }
    return {};
}

std::string PortLockPath(const std::string& devicePath) {
    for (const char* directory : kLockDirectories) {
        const std::string path = directory + LockName(devicePath);
        if (::access(directory, R_OK) != 0) continue;
        struct stat info {};
        // The first readable directory wins that already holds the lock or can be written to; one
        // that is read-only and has no lock is passed over.
        if (::lstat(path.c_str(), &info) == 0 || ::access(directory, W_OK) == 0) return path;
    }
    return {};
}

PlantedLock::PlantedLock(const std::string& devicePath, Form form, pid_t pid)
    : path_(PortLockPath(devicePath)), form_(form) {
    if (path_.empty()) throw std::runtime_error("no lock directory for " + devicePath);
    switch (form) {
        case Form::AsciiPid: {
            char text[32];
            // The pid is padded to ten columns: 1234 becomes six spaces, the digits and a newline,
            // 11 bytes.
            std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
            writeFile(text);
            break;
        }
        case Form::BinaryPid: {
            // The pid goes out as the raw bytes of an int in the machine's own order.
            const int binary = pid;
            writeFile(std::string(reinterpret_cast<const char*>(&binary), sizeof binary));
            break;
        }
        case Form::Directory:
            if (::mkdir(path_.c_str(), 0755) != 0) throw std::runtime_error("mkdir " + path_);
            break;
        case Form::DanglingLink:
            // The target is kept in contents_ so that intact() can compare it with what readlink
            // returns.
            contents_ = path_ + ".kvl-nowhere";
            if (::symlink(contents_.c_str(), path_.c_str()) != 0) {
                throw std::runtime_error("symlink " + path_);
            }
            break;
    }
}

PlantedLock::PlantedLock(const std::string& devicePath, const std::string& contents)
    : path_(PortLockPath(devicePath)) {
    if (path_.empty()) throw std::runtime_error("no lock directory for " + devicePath);
    writeFile(contents);
}

void PlantedLock::writeFile(const std::string& contents) {
    contents_ = contents;
    // O_EXCL makes the open fail if anything already has this name, even a dangling link, so
    // another program's lock is never overwritten.
    const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0) throw std::runtime_error("cannot create " + path_);
    const bool whole =
        ::write(file, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    ::close(file);
    if (!whole) throw std::runtime_error("cannot write " + path_);
}

// Only what was planted goes: a lock the program under test took in its place is the program's
// to remove.
PlantedLock::~PlantedLock() {
    if (!intact()) return;
    if (form_ == Form::Directory) {
        ::rmdir(path_.c_str());
    } else {
        ::unlink(path_.c_str());
    }
}

bool PlantedLock::intact() const {
    struct stat info {};
    if (::lstat(path_.c_str(), &info) != 0) return false;
    switch (form_) {
        case Form::Directory:
            return S_ISDIR(info.st_mode);
        case Form::DanglingLink: {
            char target[4096];
            const ssize_t size = ::readlink(path_.c_str(), target, sizeof target);
            // readlink adds no terminating null and returns -1 on failure, so the size is checked
            // before the string is built from it.
            return S_ISLNK(info.st_mode) && size >= 0 &&
                   std::string(target, static_cast<std::size_t>(size)) == contents_;
        }
        // Both pid forms and free contents are plain files, compared byte for byte.
        default:
            return S_ISREG(info.st_mode) && ReadAll(path_) == contents_;
    }
}

LiveProcess::LiveProcess() {
    char program[] = "sleep";
    char duration[] = "600";
    char* argv[] = {program, duration, nullptr};
    if (::posix_spawnp(&pid_, program, nullptr, nullptr, argv, environ) != 0) {
        throw std::runtime_error("cannot start sleep");
    }
}

// The wait matters as much as the kill: until it is reaped, the child stays a zombie and its pid
// still counts as existing.
LiveProcess::~LiveProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

pid_t EndedProcessId() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the buffered output the child inherited, which would
    // otherwise run or print a second time.
    if (child == 0) ::_exit(0);
    if (child < 0) throw std::runtime_error("fork failed");
    ::waitpid(child, nullptr, 0);
    // The child has been reaped by now, so the pid names no process until the system hands the
    // number out again.
    return child;
}

std::string ProgramOf(pid_t pid) {
    // The kernel ends the name with a newline and cuts it to 15 characters; a process that is gone
    // gives an empty string.
    std::string name = ReadAll("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

DeviceLink::DeviceLink(const std::string& devicePath, const std::string& name) {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/kvl-link-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    path_ = directory_ + "/" + name;
    // The destructor does not run for an object whose constructor throws, so the directory is
    // removed here.
    if (::symlink(devicePath.c_str(), path_.c_str()) != 0) {
        ::rmdir(directory_.c_str());
        throw std::runtime_error("symlink failed");
    }
}

// The link goes first, since rmdir removes only an empty directory.
DeviceLink::~DeviceLink() {
    ::unlink(path_.c_str());
    ::rmdir(directory_.c_str());
}

}  // namespace kvl::test
