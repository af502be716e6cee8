// kvlrtr-cli ports: the port list of the window, with the ports file of the user's
// configuration folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include <QDir>
#include <QTemporaryDir>

#include "CliProcess.h"
#include "Pty.h"

namespace kvl::test {
namespace {

// The lines of the text that hold `part`, each with its newline.
std::string LinesWith(const std::string& text, const std::string& part) {
    std::string found, line;
    for (const char c : text) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.find(part) != std::string::npos) found += line + '\n';
        line.clear();
    }
    return found;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class CliPorts : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* old = ::getenv("XDG_CONFIG_HOME");
        if (old) saved_ = old;
        hadOld_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit().constData(), 1);
        QDir().mkpath(config_.filePath("kvlrtr"));
        path_ = config_.filePath("kvlrtr/ports.conf").toStdString();
        std::ofstream(path_) << "Studio A = rfc2217://192.0.2.10:2001 38400,N,8,1\n"
                                "Studio B =\n"
                                "Spare = /dev/kvl-test-absent\n";
    }
    void TearDown() override {
        if (hadOld_) {
            ::setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }

    QTemporaryDir config_;
    std::string path_;
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(CliPorts, NamedPortsFollowThePresentDevicesAndABadLineIsAWarning) {
    const std::string warning = "kvlrtr-cli: warning: " + path_ +
                                ":2: \"Studio B\" needs a device or address after the =, and at "
                                "most line settings after that\n";
    const CliResult text = RunCli({"ports"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, warning);
    // After the devices present on this machine, whatever they are, the named ports.
    EXPECT_TRUE(EndsWith(text.out,
                         "Studio A  rfc2217://192.0.2.10:2001  38400,N,8,1\n"
                         "Spare  /dev/kvl-test-absent\n"))
        << text.out;

    const CliResult json = RunCli({"ports", "--format", "json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.err, warning);
    EXPECT_TRUE(EndsWith(json.out,
                         "{\"name\":\"Studio A\",\"device\":\"rfc2217://192.0.2.10:2001\","
                         "\"present\":false,\"settings\":\"38400,N,8,1\"}\n"
                         "{\"name\":\"Spare\",\"device\":\"/dev/kvl-test-absent\",\"present\":"
                         "false}\n"))
        << json.out;
    // Every other line is a device present here, never an absent number of the table.
    const std::string others = json.out.substr(0, json.out.find("{\"name\""));
    EXPECT_EQ(LinesWith(others, "\"present\":true"), others);
}

// A name outside Latin-1 reaches the JSON whole, as UTF-8: the shell's completion reads it.
TEST_F(CliPorts, JsonKeepsANameOutsideLatin1) {
    std::ofstream(path_, std::ios::app) << "Studio \xC5\x81 = /dev/kvl-test-absent-2\n";
    const CliResult json = RunCli({"ports", "--format", "json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(EndsWith(json.out,
                         "{\"name\":\"Studio \xC5\x81\",\"device\":\"/dev/kvl-test-absent-2\","
                         "\"present\":false}\n"))
        << json.out;
}

// A named port whose path is there, though the platform lists no serial device for it (a
// pseudo-terminal), is present; one whose path is not there is not.
TEST_F(CliPorts, ANamedPathThatExistsIsPresent) {
    PtyPair router;
    std::ofstream(path_, std::ios::app) << "Simulated = " << router.devicePath() << "\n";
    const CliResult json = RunCli({"ports", "--format", "json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(EndsWith(json.out,
                         "{\"name\":\"Spare\",\"device\":\"/dev/kvl-test-absent\","
                         "\"present\":false}\n{\"name\":\"Simulated\",\"device\":\"" +
                             router.devicePath() + "\",\"present\":true}\n"))
        << json.out;
}

// A name the file holds only on a line it could not read: the line is named before the
// missing device.
TEST_F(CliPorts, DeviceByNameOfABadLineNamesTheLine) {
    const CliResult sent = RunCli({"send", "--device", "Studio B", "--ack"});
    EXPECT_EQ(sent.exitCode, 4);
    EXPECT_EQ(sent.err.find("kvlrtr-cli: warning: " + path_ + ":2: \"Studio B\" needs a device"),
              0u)
        << sent.err;
    EXPECT_NE(sent.err.find("Studio B"), sent.err.rfind("Studio B")) << sent.err;
}

// A --device word with no slash is a name of the ports file or a device under /dev: when it is
// neither, the error says both, so that a mistyped name is seen as one.
TEST_F(CliPorts, DeviceByANameThatIsNeitherSaysBoth) {
    for (const std::string command : {"send", "monitor"}) {
        SCOPED_TRACE(command);
        const CliResult sent = RunCli({command, "--device", "Studio Q"});
        EXPECT_EQ(sent.exitCode, 4);
        EXPECT_EQ(sent.out, "");
        EXPECT_NE(
            sent.err.find("kvlrtr-cli: Studio Q cannot be opened: there is no device "
                          "/dev/Studio Q, and the ports file " +
                          path_ + " names no port \"Studio Q\" (kvlrtr-cli ports lists them)\n"),
            std::string::npos)
            << sent.err;
    }
    // tap names the side, as its other port failures do.
    PtyPair router;
    const CliResult tapped =
        RunCli({"tap", "--device", "Studio Q", "--device", router.devicePath()});
    EXPECT_EQ(tapped.exitCode, 4);
    EXPECT_NE(tapped.err.find("kvlrtr-cli: Controller: Studio Q cannot be opened: there is no "
                              "device /dev/Studio Q, and the ports file " +
                              path_ + " names no port \"Studio Q\""),
              std::string::npos)
        << tapped.err;

    std::remove(path_.c_str());
    const CliResult noFile = RunCli({"send", "--device", "Studio Q"});
    EXPECT_EQ(noFile.exitCode, 4);
    EXPECT_EQ(noFile.err,
              "kvlrtr-cli: Studio Q cannot be opened: there is no device /dev/Studio Q, "
              "and there is no ports file " +
                  path_ + " to name it\n");
}

// --device takes a name of the ports file, with its settings unless --settings says otherwise.
TEST_F(CliPorts, DeviceByNameOpensTheNamedPortWithItsSettings) {
    PtyPair router;
    std::ofstream(path_, std::ios::app)
        << "Rack 2 router = " << router.devicePath() << " 57600,N,8,2\n";
    for (const auto& [extra, settings] :
         {std::pair<std::vector<std::string>, std::string>{{}, "57600,N,8,2"},
          {{"--settings", "19200,N,8,1"}, "19200,N,8,1"}}) {
        SCOPED_TRACE(settings);
        CliProcess cli(With({"monitor", "--device", "Rack 2 router"}, extra));
        const std::string banner = "Watching " + router.devicePath() + " at " + settings;
        EXPECT_TRUE(cli.waitForError(banner));
        EXPECT_EQ(router.lineSettings(), settings);
        cli.sendSignal(SIGINT);
        EXPECT_EQ(cli.finish().exitCode, 0);
    }
}

// A router in one name: --port-name opens the named port at its settings and sends in its
// protocol; --settings and --protocol given on the command line win over the file's.
TEST_F(CliPorts, PortNameOpensTheRouterWithItsSettingsAndProtocol) {
    PtyPair router;
    std::ofstream(path_, std::ios::app)
        << "Studio C router = " << router.devicePath() << " 57600,N,8,2 pesa-4\n";
    for (const auto& [extra, settings] :
         {std::pair<std::vector<std::string>, std::string>{{}, "57600,N,8,2"},
          {{"--settings", "19200,N,8,1"}, "19200,N,8,1"}}) {
        SCOPED_TRACE(settings);
        CliProcess cli(With({"monitor", "--port-name", "Studio C router"}, extra));
        EXPECT_TRUE(cli.waitForError("Watching " + router.devicePath() + " at " + settings));
        EXPECT_EQ(router.lineSettings(), settings);
        cli.sendSignal(SIGINT);
        EXPECT_EQ(cli.finish().exitCode, 0);
    }

    const std::vector<std::string> frame = {"--source", "3", "--destination", "2"};
    const CliResult pesa =
        RunCli(With({"frame", "--protocol", "pesa-4", "--format", "raw"}, frame));
    const CliResult leitch =
        RunCli(With({"frame", "--protocol", "leitch", "--format", "raw"}, frame));
    ASSERT_EQ(pesa.exitCode, 0);
    ASSERT_EQ(leitch.exitCode, 0);
    ASSERT_NE(pesa.out, leitch.out);
    struct Case {
        std::vector<std::string> opens;
        std::string frame;
        std::string protocol;
    };
    const Case cases[] = {
        {{"--port-name", "Studio C router"}, pesa.out, "pesa-4"},
        {{"--port-name", "Studio C router", "--protocol", "leitch"}, leitch.out, "leitch"},
        {{"--device", "Studio C router"}, pesa.out, "pesa-4"},  // the name by --device too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        const CliResult sent = RunCli(With(With({"send", "--format", "json"}, c.opens), frame));
        EXPECT_EQ(sent.exitCode, 0) << sent.err;
        EXPECT_NE(sent.out.find("\"protocol\":\"" + c.protocol + "\""), std::string::npos)
            << sent.out;
        EXPECT_EQ(router.read(c.frame.size()), c.frame);
    }
}

// A name the file does not hold is a usage error naming the file; a line whose protocol is
// not one of the short names is named by file and line, and the rest of the file still serves.
TEST_F(CliPorts, PortNameOfNoPortAndABadProtocolAreNamed) {
    std::ofstream(path_, std::ios::app) << "Studio D = /dev/kvl-test-absent 9600,N,8,1 pesa-5\n";
    const CliResult missing = RunCli({"send", "--port-name", "Studio Z", "--ack"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(
        missing.err.find("kvlrtr-cli: the ports file " + path_ + " names no port \"Studio Z\""),
        std::string::npos)
        << missing.err;

    std::ofstream(path_, std::ios::app) << "Studio E = /dev/kvl-test-absent-5 Ross-NK\n";
    const CliResult listed = RunCli({"ports"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_TRUE(EndsWith(listed.out, "Studio E  /dev/kvl-test-absent-5  ross-nk\n")) << listed.out;
    const CliResult json = RunCli({"ports", "--format", "json"});
    EXPECT_TRUE(EndsWith(json.out,
                         "{\"name\":\"Studio E\",\"device\":\"/dev/kvl-test-absent-5\","
                         "\"present\":false,\"protocol\":\"ross-nk\"}\n"))
        << json.out;
    EXPECT_NE(listed.err.find(path_ + ":4: \"pesa-5\" is not a protocol"), std::string::npos)
        << listed.err;
    EXPECT_NE(listed.out.find("Spare"), std::string::npos) << listed.out;
}

// A FIFO in the place of the ports file is never opened (the reader would wait for a writer
// for ever): the list comes out, and a warning names what stands there.
TEST_F(CliPorts, APortsFileThatIsAFifoIsNamedAndNotOpened) {
    ASSERT_EQ(::remove(path_.c_str()), 0);
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    const CliResult run = RunCli({"ports"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "kvlrtr-cli: warning: " + path_ +
                           " is a FIFO, not a regular file; no ports are read from it\n");
}

// A file of binary data: a few warnings, escaped and short, then how many more lines there
// were, never the raw bytes.
TEST_F(CliPorts, ABinaryPortsFileGivesAFewEscapedWarningsAndACount) {
    std::mt19937 generator(7);
    std::string noise(512 * 1024, '\0');
    for (char& byte : noise) byte = static_cast<char>(generator() & 0xFF);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << noise;
    const CliResult run = RunCli({"ports"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string warning = "kvlrtr-cli: warning: " + path_;
    int lines = 0;
    std::string last;
    for (std::size_t at = 0; at < run.err.size();) {
        const std::size_t end = run.err.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "standard error ends mid-line";
        last = run.err.substr(at, end - at);
        at = end + 1;
        ++lines;
        EXPECT_EQ(last.rfind(warning, 0), 0u) << last;
        EXPECT_LT(last.size(), warning.size() + 160) << last;
        // Printable ASCII, but for the ellipsis (in UTF-8) that ends a shortened line.
        std::string plain = last;
        for (std::size_t dots; (dots = plain.find("\xe2\x80\xa6")) != std::string::npos;) {
            plain.replace(dots, 3, "...");
        }
        for (const char c : plain) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << last;
    }
    EXPECT_LE(lines, 10);
    EXPECT_NE(last.find(" more lines cannot be read"), std::string::npos) << last;
}

}  // namespace
}  // namespace kvl::test
