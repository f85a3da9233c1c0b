/*
 * Assembles the running program. Parts builds the engine, the services, the window makers, the
 * data-store factory and AppGlobals, then wires the PanelEnvironment callbacks to them. launch
 * runs the startup steps from launchSteps through prepareLaunching and finishLaunching, and the
 * data store is made only in the last step. Many lambdas capture the Parts object, so they are
 * valid only while the Program exists. The destructor therefore removes the windows first and
 * flushes deferred deletes.
 */
#include "interface/app/Program.h"

#include <atomic>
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
#include "interface/app/PanelEnvironment.h"
#include "interface/app/PanelFactory.h"
#include "interface/app/SaveProblems.h"
#include "interface/app/Windows.h"
#include "metadata/engine/ExifDateSorterService.h"
#include "metadata/engine/GalleryItem.h"
#include "metadata/exiftool/ExifWorker.h"
#include "platform/base/Paths.h"
#include "platform/contacts/VCardContactStore.h"
#include "platform/exiv2/ImageProperties.h"
#include "platform/local/AnalyticsTracker.h"
#include "platform/local/CrashReporting.h"
#include "platform/vips/VipsThumbnailRenderer.h"
#include "platform/local/UpdateChecker.h"
#include "platform/plist/PlistBundle.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtSound.h"
#include "platform/qt/QtWindowPorts.h"
#include "platform/qt/QtWorkspace.h"
#include "platform/textrecognition/RuleTextRecognition.h"
#include "tagging/places/Place.h"

namespace zt::ui {

namespace {

// Starts the exiftool child on a worker and keeps the main thread's events
// running until it is up (the worker prints the waiting lines).
void createExifToolWithoutBlocking() {
    // done lets the main thread skip the loop when the worker finished before the check. Otherwise
    // the queued quit ends exec once it arrives. join keeps done and loop alive until the worker
    // ends.
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread starter([&] {
        ExifWorker::shared().createTool();
        done = true;
        // Queued, so the quit runs on the main thread once its loop is processing events.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    if (!done) loop.exec();
    starter.join();
}

// Gallery items and the date sorter get the shared main queue here, so this must run before either
// is used. The same queue is returned for Parts to keep.
std::shared_ptr<QtMainQueue> configureEngine() {
    installMainBundle();
    initializeImageProperties();
    // libvips sets an environment variable as it starts: here, before any
    // worker reads the environment (a reader on another thread can crash).
    initializeVips();
    auto mainQueue = std::make_shared<QtMainQueue>();
    GalleryItemServices galleryServices;
    galleryServices.mainQueue = mainQueue;
    configureGalleryItems(galleryServices);
    ExifDateSorterService::configureShared(mainQueue);
    return mainQueue;
}

}  // namespace

void configureApplication(QApplication&) {
    QApplication::setOrganizationName(QStringLiteral("ZarvoTag"));
    QApplication::setApplicationName(QStringLiteral("ZarvoTag"));
    QApplication::setApplicationVersion(QStringLiteral(ZT_PROGRAM_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("zarvotag"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zarvotag/icon.png")));
    // Windows are replaced, never left closed: the main window's close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Declared in the order they are needed; they go in the reverse order.
struct Program::Parts {
    // Built as the first member, so configureEngine runs before any other part and before the
    // constructor body.
    std::shared_ptr<QtMainQueue> mainQueue = configureEngine();
    LocalAnalyticsTracker tracker;
    LocalCrashReporting crashReporting;
    QtWorkspace workspace;
    // The name and version come from the main bundle installed by configureEngine above. Each
    // falls back to a fixed value when its key is missing.
    LocalUpdateChecker updates{mainBundle().string("CFBundleName").value_or("ZarvoTag"),
                               mainBundle().string("CFBundleShortVersionString").value_or(ZT_PROGRAM_VERSION),
                               [](const std::string& message) {
                                   QMessageBox::information(QApplication::activeWindow(), QObject::tr("Updates"),
                                                            QString::fromStdString(message));
                               }};
    // factory keeps a reference to env. Declaring env just before it means env is built first and
    // destroyed after it.
    PanelEnvironment env;
    PanelFactory factory{env};
    std::shared_ptr<QSettings> frameSettings = std::make_shared<QSettings>();
    QPointer<PreviewWindow> previewWindow;
    std::unique_ptr<QtWindowPorts> windows;
    std::unique_ptr<AppGlobals> globals;
    DataStore* dataStore = nullptr;
    FileLogDestination infoLog;
    std::function<std::shared_ptr<DataStoreAccess>()> makeStore;

    Parts();
    LaunchSteps launchSteps();
    // The window the interface store shows now.
    QWidget* window();
};

Program::Parts::Parts() {
    // The free-text parser knows the user's own places by name, before the gazetteer's.
    RuleTextRecognitionOptions recognition;
    // Read each time the parser asks, so it yields no places while dataStore is still null. Only
    // NamedPlace entries are passed on, and other places are skipped.
    recognition.knownPlaces = [this] {
        std::vector<KnownPlace> known;
        if (!dataStore) return known;
        for (const PlaceRef& place : dataStore->store().state().places->places)
            if (auto named = std::dynamic_pointer_cast<const NamedPlace>(place))
                known.push_back(KnownPlace{named->name, named->location});
        return known;
    };
    setTextRecognitionEngine(std::make_shared<RuleTextRecognitionEngine>(std::move(recognition)));

    // Registration comes before the window makers below can build any panel.
    registerPanels(factory);

    QtWindowMakers makers;
    makers.splash = [this](Size size) -> QWidget* {
        return SplashWindow::make(env, QSize(static_cast<int>(size.width), static_cast<int>(size.height)));
    };
    // Each main window gets the factory and the one shared settings object, which outlives any
    // single window.
    makers.main = [this]() -> QWidget* { return new MainWindowController(factory, frameSettings); };
    makers.preview = [this] {
        // Kept in a QPointer, so the reload hook and the destructor see null once the preview
        // window has been deleted.
        previewWindow = factory.makePreviewWindow();
        return QtWindowMakers::Preview{previewWindow, [this] {
                                           if (previewWindow && previewWindow->reload) previewWindow->reload();
                                       }};
    };
    windows = std::make_unique<QtWindowPorts>(std::move(makers));

    DataContext context;
    context.mainQueue = mainQueue;
    context.contacts = std::make_shared<VCardContactStore>();
    context.sendEvent = [this](const std::string& name) { crashReporting.trackEvent(name); };
    context.logInfo = [this](std::string_view message, std::string_view function) { infoLog.info(message, function); };
    context.reportWriteProblems = [this](const WriteReport& report) {
        // Shown once the save is over and its state is drawn, over the window
        // it was made in; dropped with that window.
        QPointer<QWidget> parent = window();
        // With no current window, the timer is owned by the application, so the message still
        // shows, without a parent.
        QObject* owner = parent ? static_cast<QObject*>(parent.data()) : QCoreApplication::instance();
        // The zero-delay timer runs the message on a later pass of the event loop, after the
        // current call returns.
        QTimer::singleShot(0, owner, [parent, report] { showSaveProblems(parent, report); });
    };
    // globals is reached through a lambda because it is only created further down. The lambda must
    // not be called before then.
    makeStore = makeDataStoreFactory(completeDataContext(std::move(context)), [this]() -> AppGlobals& { return *globals; });

    AppServices services{
        tracker,
        *windows,
        workspace,
        updates,
        mainBundle(),
        [] { QApplication::beep(); },
        std::make_shared<QtSound>(QtSound::defaultFile()),
        [] { return FileLogger::shared().logsFolderURL(); },
        std::make_shared<CallbackIntegration>([] { RealmIntegration().activate(); }),
        [this]() -> std::shared_ptr<DataStoreAccess> {
            // Each call makes a new store and overwrites dataStore. dataStore becomes null if the
            // store is not a DataStore.
            auto store = makeStore();
            dataStore = dynamic_cast<DataStore*>(store.get());
            return store;
        },
        // Panels, menus and the reducer all report to this one local layer.
        &crashReporting,
    };
    // The env callbacks below dereference globals, so none of them may run before this line.
    globals = std::make_unique<AppGlobals>(std::move(services));

    env.perform = [this](const UserAction& action) { User::perform(*globals, action); };
    env.trackEvent = [this](const std::string& name) { crashReporting.trackEvent(name); };
    env.interfaceStore = &globals->interfaceStore();
    env.statelessActions = &globals->statelessActions();
    env.mainQueue = mainQueue.get();
    env.checkForUpdates = [this] { updates.checkForUpdates(); };
    env.playConfirmationSound = [this] {
        if (Sound* sound = globals->confirmationSound()) sound->play();
    };
}

// Each step only captures state, and nothing runs until launch hands the steps to prepareLaunching
// and finishLaunching.
LaunchSteps Program::Parts::launchSteps() {
    LaunchSteps steps;
    steps.createExifTool = [] { createExifToolWithoutBlocking(); };
    steps.startCrashReporting = [this] {
        crashReporting.start(crashReportingSecret(mainBundle()),
                             {CrashReportingService::analytics, CrashReportingService::crashes});
    };
    steps.startFileLogger = [this] { FileLogger::shared().start(*mainQueue); };
    steps.setUpLogDestinations = [this] {
        // The cloud destination is local and sends nothing; only the file destination writes.
        (void)logPlatformConfiguration(mainBundle());
        infoLog.setFile(setUpFileLogDestination(Paths::logsFolder()));
    };
    steps.activateIntegrations = [this] { globals->integrations().activate(); };
    steps.showScreensAfterLaunch = [this] {
        // The data store is made now, after the database is configured.
        globals->dataStore();
        if (dataStore) env.dataStore = &dataStore->store();
        showScreensAfterLaunch(globals->interfaceStore(), *mainQueue,
                               static_cast<int>(Settings::SplashScreen::duration * 1000));
    };
    return steps;
}

Program::Program() : parts_(std::make_unique<Parts>()) {}

Program::~Program() {
    // The current window is deleted outright, then the preview window if it still exists. The
    // QPointer makes the second delete do nothing once Qt has already removed that window.
    if (QWidget* window = currentWindow()) delete window;
    delete parts_->previewWindow.data();
    // Flushes pending deleteLater requests, so widgets queued for deletion are gone before parts_
    // and its stores are destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void Program::launch() {
    const LaunchSteps steps = parts_->launchSteps();
    prepareLaunching(steps);
    finishLaunching(steps);
}

AppGlobals& Program::globals() { return *parts_->globals; }

PanelEnvironment& Program::environment() { return parts_->env; }

// Null until the dataStore service has run, which happens in launch's last step.
DataStoreCore* Program::dataStore() { return parts_->dataStore ? &parts_->dataStore->store() : nullptr; }

QWidget* Program::Parts::window() {
    // A controller that is not a QtWindowController yields no window.
    auto current = std::dynamic_pointer_cast<QtWindowController>(globals->interfaceStore().state().currentController);
    return current ? current->window() : nullptr;
}

QWidget* Program::currentWindow() { return parts_->window(); }

}  // namespace zt::ui
