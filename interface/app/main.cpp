// The program's composition root: builds the services, the stores and the
// windows, and starts up in order.
#include <atomic>
#include <memory>
#include <thread>

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include "AppLogic/Data/DataStore.h"
#include "AppLogic/Integrations/Integration.h"
#include "AppLogic/Settings/Settings.h"
#include "AppLogic/Storage/RealmIntegration.h"
#include "AppLogic/User/AppGlobals.h"
#include "AppLogic/User/User.h"
#include "folders/logger/FileLogger.h"
#include "interface/app/Launch.h"
#include "interface/app/PanelFactory.h"
#include "interface/app/Windows.h"
#include "metadata/engine/ExifDateSorterService.h"
#include "metadata/engine/GalleryItem.h"
#include "metadata/exiftool/ExifWorker.h"
#include "platform/base/Paths.h"
#include "platform/base/PrintLine.h"
#include "platform/contacts/VCardContactStore.h"
#include "platform/exiv2/ImageProperties.h"
#include "platform/local/AnalyticsTracker.h"
#include "platform/local/CrashReporting.h"
#include "platform/local/UpdateChecker.h"
#include "platform/plist/PlistBundle.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtSound.h"
#include "platform/qt/QtWindowPorts.h"
#include "platform/qt/QtWorkspace.h"
#include "platform/textrecognition/RuleTextRecognition.h"

namespace {

using namespace zt;

// Starts the exiftool child on a worker and keeps the main thread's events
// running until it is up (the worker prints the waiting lines).
void createExifToolWithoutBlocking() {
    // The worker and the queued quit capture these locals by reference, so `join` must finish
    // before they go out of scope.
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread starter([&] {
        ExifWorker::shared().createTool();
        done = true;
        // The quit is queued to the loop's thread (the main thread), so it runs inside `exec`.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // If the tool came up before this check, the loop is skipped entirely; otherwise the queued
    // quit ends it.
    if (!done) loop.exec();
    starter.join();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // These names are set before any QSettings is made, so the default-constructed settings below
    // store under them.
    QApplication::setOrganizationName(QStringLiteral("ZarvoTag"));
    QApplication::setApplicationName(QStringLiteral("ZarvoTag"));
    QApplication::setApplicationVersion(QStringLiteral(ZT_PROGRAM_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("zarvotag"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zarvotag/icon.png")));
    // Windows are replaced, never left closed: the main window's close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    installMainBundle();
    initializeImageProperties();
    // One main queue is shared by the gallery, the date sorter, the data context, the file logger
    // and the panels.
    auto mainQueue = std::make_shared<QtMainQueue>();
    GalleryItemServices galleryServices;
    galleryServices.mainQueue = mainQueue;
    configureGalleryItems(galleryServices);
    ExifDateSorterService::configureShared(mainQueue);
    setTextRecognitionEngine(std::make_shared<RuleTextRecognitionEngine>());

    LocalAnalyticsTracker tracker;
    LocalCrashReporting crashReporting;
    QtWorkspace workspace;
    LocalUpdateChecker updates(mainBundle().string("CFBundleName").value_or("ZarvoTag"),
                               mainBundle().string("CFBundleShortVersionString").value_or(ZT_PROGRAM_VERSION),
                               [](const std::string& message) {
                                   QMessageBox::information(QApplication::activeWindow(), QObject::tr("Updates"),
                                                            QString::fromStdString(message));
                               });

    ui::PanelEnvironment env;
    ui::PanelFactory factory(env);
    ui::registerPanels(factory);
    auto frameSettings = std::make_shared<QSettings>();

    // A QPointer, so the reload callback and shutdown see null once the preview window has been
    // deleted.
    QPointer<ui::PreviewWindow> previewWindow;
    QtWindowMakers makers;
    makers.splash = [&env](Size size) -> QWidget* {
        return ui::SplashWindow::make(env, QSize(static_cast<int>(size.width), static_cast<int>(size.height)));
    };
    // `frameSettings` is captured by shared pointer, so every main window made uses the same
    // settings object.
    makers.main = [&factory, frameSettings]() -> QWidget* { return new ui::MainWindowController(factory, frameSettings); };
    makers.preview = [&factory, &previewWindow] {
        previewWindow = factory.makePreviewWindow();
        return QtWindowMakers::Preview{previewWindow, [&previewWindow] {
                                           if (previewWindow && previewWindow->reload) previewWindow->reload();
                                       }};
    };
    QtWindowPorts windows(std::move(makers));

    // `globals` is declared before the closures that capture it, but it is filled only after
    // AppServices are built. The getter passed to `makeDataStoreFactory` dereferences it only when
    // called.
    std::unique_ptr<AppGlobals> globals;
    DataStore* dataStore = nullptr;
    ui::FileLogDestination infoLog;
    DataContext context;
    context.mainQueue = mainQueue;
    context.contacts = std::make_shared<VCardContactStore>();
    context.sendEvent = [&crashReporting](const std::string& name) { crashReporting.trackEvent(name); };
    context.logInfo = [&infoLog](std::string_view message, std::string_view function) { infoLog.info(message, function); };
    auto makeStore = makeDataStoreFactory(completeDataContext(std::move(context)), [&globals]() -> AppGlobals& { return *globals; });

    AppServices services{
        tracker,
        windows,
        workspace,
        updates,
        mainBundle(),
        [] { QApplication::beep(); },
        std::make_shared<QtSound>(QtSound::defaultFile()),
        [] { return FileLogger::shared().logsFolderURL(); },
        std::make_shared<CallbackIntegration>([] { RealmIntegration().activate(); }),
        [&makeStore, &dataStore]() -> std::shared_ptr<DataStoreAccess> {
            auto store = makeStore();
            // The concrete DataStore is kept for `env.dataStore`; it stays null when the made
            // store is some other DataStoreAccess.
            dataStore = dynamic_cast<DataStore*>(store.get());
            return store;
        },
    };
    globals = std::make_unique<AppGlobals>(std::move(services));

    // The environment is filled only after `globals` exists, because these closures dereference
    // it.
    env.perform = [&globals](const UserAction& action) { User::perform(*globals, action); };
    env.trackEvent = [&crashReporting](const std::string& name) { crashReporting.trackEvent(name); };
    env.interfaceStore = &globals->interfaceStore();
    env.statelessActions = &globals->statelessActions();
    env.mainQueue = mainQueue.get();
    env.checkForUpdates = [&updates] { updates.checkForUpdates(); };
    env.playConfirmationSound = [&globals] {
        if (Sound* sound = globals->confirmationSound()) sound->play();
    };

    ui::LaunchSteps steps;
    steps.createExifTool = [] { createExifToolWithoutBlocking(); };
    steps.startCrashReporting = [&crashReporting] {
        // Both analytics and crash reports are enabled, using the secret read from the main
        // bundle.
        crashReporting.start(ui::crashReportingSecret(mainBundle()),
                             {CrashReportingService::analytics, CrashReportingService::crashes});
    };
    steps.startFileLogger = [&mainQueue] { FileLogger::shared().start(*mainQueue); };
    steps.setUpLogDestinations = [&infoLog] {
        // The cloud destination is local and sends nothing; only the file destination writes.
        (void)ui::logPlatformConfiguration(mainBundle());
        infoLog.setFile(ui::setUpFileLogDestination(Paths::logsFolder()));
    };
    steps.activateIntegrations = [&globals] { globals->integrations().activate(); };
    steps.showScreensAfterLaunch = [&globals, &env, &dataStore, &mainQueue] {
        // The data store is made now, after the database is configured.
        globals->dataStore();
        if (dataStore) env.dataStore = &dataStore->store();
        // The splash duration is converted from seconds to milliseconds.
        ui::showScreensAfterLaunch(globals->interfaceStore(), *mainQueue,
                                   static_cast<int>(Settings::SplashScreen::duration * 1000));
    };

    // `prepareLaunching` runs before `finishLaunching`, and both run before the event loop starts.
    ui::prepareLaunching(steps);
    ui::finishLaunching(steps);
    const int status = application.exec();
    // The windows go while the stores and services their panels use still exist.
    if (auto current = std::dynamic_pointer_cast<QtWindowController>(globals->interfaceStore().state().currentController)) {
        // Only the window of the current controller is deleted here, and only when that controller
        // is a QtWindowController.
        delete current->window();
    }
    delete previewWindow.data();
    // Widgets released with `deleteLater` (old panels, maps, preview content) are deleted now,
    // while the locals they may use still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
