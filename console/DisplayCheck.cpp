#include "DisplayCheck.h"

#include <cstdlib>
#include <cstring>

#if defined(KVL_HAVE_XCB)
#include <xcb/xcb.h>
#endif

namespace kvl {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The value of Qt's own option `name` (-name or --name VALUE); nullptr when not given.
const char* QtOption(int argc, char* argv[], const char* name) {
    for (int i = 1; i + 1 < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-' && arg[1] == '-') ++arg;
        if (arg[0] == '-' && std::strcmp(arg + 1, name) == 0) return argv[i + 1];
    }
    return nullptr;
}

// The platform plugin Qt will load: -platform on the command line, else QT_QPA_PLATFORM.
std::string RequestedPlatform(int argc, char* argv[]) {
    const char* platform = QtOption(argc, argv, "platform");
    return platform ? platform : Environment("QT_QPA_PLATFORM");
}

// The X display Qt's X platform will open: -display on the command line, else DISPLAY.
std::string RequestedDisplay(int argc, char* argv[]) {
    const char* display = QtOption(argc, argv, "display");
    return display ? display : Environment("DISPLAY");
}

#if defined(KVL_HAVE_XCB)
const char* XcbCause(int error) {
    switch (error) {
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "that is not a display name";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "the X server there has no such screen";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return "the X server there lacks an extension the window needs";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "out of memory while connecting";
        default:
            return "no X server there accepted the connection (none is running, or it refused "
                   "this user)";
    }
}
#endif

}  // namespace

DisplayCheck::DisplayCheck(int argc, char* argv[]) {
#if defined(__linux__)
    const std::string platform = RequestedPlatform(argc, argv);
    const std::string display = RequestedDisplay(argc, argv);
    // Only the X platform is asked here: Wayland, offscreen and the rest report for themselves.
    const bool x11 = platform.rfind("xcb", 0) == 0 ||
                     (platform.empty() && Environment("WAYLAND_DISPLAY").empty());
    if (!x11) return;
    if (display.empty()) {
        problem_ =
            "kvlrtr: no display to open the window on (DISPLAY is not set); run it under a "
            "virtual one with: xvfb-run -a kvlrtr";
        return;
    }
#if defined(KVL_HAVE_XCB)
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    const int error = xcb_connection_has_error(connection);
    if (error != 0) {
        xcb_disconnect(connection);
        problem_ = "kvlrtr: cannot open the window on display " + display + ": " + XcbCause(error);
        return;
    }
    connection_ = connection;
#endif
#else
    (void)argc;
    (void)argv;
#endif
}

DisplayCheck::~DisplayCheck() {
#if defined(KVL_HAVE_XCB)
    if (connection_) xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
#endif
}

}  // namespace kvl
