/*
 * Starts the program in a fixed order: the context on its own thread, the scheme registration, the
 * application, the profile, and then the window on the first turn of the event loop. A failure at
 * any step ends the program through stopWithFatalError with a prefix naming the stage.
 */
#include "shell.h"

#include "application_context.h"
#include "context_thread.h"
#include "fatal_error.h"
#include "main_window.h"
#include "own_origin.h"
#include "startup_hook.h"
#include "termination_signals.h"
#include "web_profile.h"
#include "window_icon.h"

#include <QApplication>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWindow>
#include <memory>
#include <optional>

namespace quorvel {

int Shell::run(int argc, char **argv)
{
    // Runs before any toolkit object exists; a failing build ends the program here.
    const ApplicationContext context = ContextThread::run(&ApplicationContextBuilder::buildGenerated);

    // Must come before the QApplication below, as own_origin.h requires.
    own_origin::registerScheme();
    // A toolkit failure while the shell is built (no display to open the window on, say).
    std::optional<ToolkitFatalMessages> buildingTheShell(std::in_place, "running the application failed: ");
    QApplication app(argc, argv);
    QApplication::setApplicationName(context.identity.productName);
    QApplication::setApplicationVersion(context.identity.version);
    QApplication::setDesktopFileName(context.identity.identifier);
    TerminationSignals terminationSignals;
    const QIcon icon = WindowIcon::icon();
    QApplication::setWindowIcon(icon);

    QString error;
    std::unique_ptr<QWebEngineProfile> profile(
        WebProfile::create(context.identity, *context.assets, nullptr, &error));
    if (!profile)
        stopWithFatalError(("running the application failed: " + error).toStdString());
    buildingTheShell.reset();

    // Declared after the profile so that its page goes first.
    std::unique_ptr<MainWindow> window;
    // Deferred to the first turn of the event loop; the reference captures point at locals that
    // live until app.exec returns.
    QTimer::singleShot(0, &app, [&] {
        window = std::make_unique<MainWindow>(context.window, context.permissions, profile.get(), icon);
        window->show();
        // If show leaves no native window handle, the window could not be created.
        if (!window->windowHandle())
            stopWithFatalError("setting up the application failed: the window could not be created");
        if (!StartupHook::run())
            stopWithFatalError("setting up the application failed: the start-up hook failed");
    });
    return app.exec();
}

} // namespace quorvel
