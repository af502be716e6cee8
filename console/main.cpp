#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QSettings>

#include <cstdio>
#include <optional>
#include <string>

#include "AboutBox.h"
#include "DisplayCheck.h"
#include "LineLogWindow.h"
#include "PortList.h"
#include "SignalWatch.h"
#include "StandardStreams.h"
#include "StartUpAhead.h"
#include "WindowIcon.h"
#include "WindowSettings.h"
#include "WindowStyle.h"
#include "frmRTR.h"

namespace {

const QString kFresh = QStringLiteral("fresh");
const QString kSimulatedRouter = QStringLiteral("simulated-router");

// Names the settings file, so it is built for --help alone: a run that shows the window must
// not open the settings before it knows whether it may.
QString Description() {
    return QStringLiteral(
               "Karvell (KVL) Router Protocol Test Program: builds, sends and shows the frames of "
               "sixteen router control protocols on a serial line.\n"
               "The window remembers its settings between runs (port, line settings, protocol, "
               "source, destination, levels, labels, matrix boxes and position) in %1.")
        .arg(kvl::SettingsFilePath());
}

void Describe(QCommandLineParser& parser) {
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({kFresh, QStringLiteral("Start with the designed values; the saved settings "
                                             "are neither read nor written.")});
    parser.addOption(
        {kSimulatedRouter,
         QStringLiteral("Start with the \"Simulated router\" port selected and opened: a router "
                        "in this program that answers Take, Query and the rest with no hardware "
                        "(./run.sh starts the window so). Implies --fresh.")});
}

QStringList Arguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

int UsageError(const QString& message) {
    std::fprintf(stderr, "kvlrtr: %s\nTry 'kvlrtr --help'.\n", qPrintable(message));
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    kvl::HoldClosedStandardStreams();  // before any port, lock file or pipe takes 0, 1 or 2
    QCoreApplication::setOrganizationName(QStringLiteral("Karvell"));
    QCoreApplication::setApplicationName(QStringLiteral("kvlrtr"));
    QCoreApplication::setApplicationVersion(kvl::ProgramVersion());

    // --help and --version need no display. Qt's own options (-platform, -style) are only
    // known once QApplication has taken them out, so other errors wait until then.
    QCommandLineParser parser;
    Describe(parser);
    parser.parse(Arguments(argc, argv));
    const bool help =
        parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
    if (help || parser.isSet(QStringLiteral("version"))) {
        QCoreApplication core(argc, argv);
        if (help) parser.setApplicationDescription(Description());
        parser.process(core);  // prints and exits
        return 0;
    }

    const kvl::StartUpAhead ahead;
    std::optional<kvl::DisplayCheck> display(std::in_place, argc, argv);
    if (!display->problem().empty()) {
        std::fprintf(stderr, "%s\n", display->problem().c_str());
        return 1;
    }
    QApplication app(argc, argv);
    display.reset();  // Qt holds its own connection now
    // Ties the window to its installed desktop entry, so docks show its icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.karvell.kvlrtr"));
    if (!parser.parse(QApplication::arguments())) return UsageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty()) {
        return UsageError(QStringLiteral("unexpected argument \"%1\"")
                              .arg(parser.positionalArguments().constFirst()));
    }
    QApplication::setStyle(new kvl::WindowStyle);
    QApplication::setWindowIcon(kvl::WindowIcon());
    ahead.waitForFonts();
    const bool simulated = parser.isSet(kSimulatedRouter);
    // The settings file is looked at before the window is made: the port list reads the
    // recent ports from it, and a file that is not to be read is not read by anyone.
    std::optional<kvl::SettingsStore> store;
    if (!parser.isSet(kFresh) && !simulated) store.emplace();
    kvl::frmRTR window(kvl::PortDevice, nullptr, ahead.ports(), store && store->usable());
    if (store) {
        window.showStartNotice(store->restore(window));  // names the port the settings chose
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window, &store] {
            // The window is closing: the status line says it while it lasts, standard error
            // for good.
            const QString notice = store->save(window);
            if (notice.isEmpty()) return;
            window.showNotice(notice);
            std::fprintf(stderr, "kvlrtr: %s\n", qPrintable(notice));
        });
    }
    // The port closes on the way out. The window closes first, as the operator closes it, so
    // that the companion windows it had open are kept as open. A crosspoint test under way
    // puts the sources back first, and the window closes then (a later SIGINT or SIGTERM
    // leaves them as they are).
    const auto closeWindow = [&window] {
        if (window.close()) QApplication::quit();
    };
    const kvl::SignalWatch stopped(closeWindow, closeWindow);
    if (const QScreen* screen = window.screen()) {
        // The window manager's frame is not known before the window shows: a title bar of two
        // lines of the window's font and thin borders stand in for it.
        const int border = 4;
        const int title = 2 * window.fontMetrics().height();
        window.fitOnScreen(screen->availableGeometry(),
                           QMargins(border, title + border, border, border));
    }
    window.show();
    if (simulated) window.openSimulatedRouter();
    return QApplication::exec();
}
