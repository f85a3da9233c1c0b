#pragma once
// The program-wide objects: the two stores, the one-shot interface signal, the
// integrations and the confirmation sound, with the services they use. The
// program's composition root builds one; tests build their own with fakes.
#include <functional>
#include <memory>
#include <optional>

#include "AppLogic/Actions/DataAction.h"
#include "AppLogic/Actions/InterfaceAction.h"
#include "AppLogic/Integrations/Event.h"
#include "AppLogic/Integrations/Integration.h"
#include "AppLogic/Interface/InterfaceReducer.h"
#include "AppLogic/Interface/WindowPorts.h"
#include "AppLogic/Store/Variable.h"
#include "platform/base/Bundle.h"
#include "platform/local/AnalyticsTracker.h"
#include "platform/local/CrashReporting.h"
#include "platform/local/UpdateChecker.h"

namespace zt {

// The data store as the user-intent interpreter sees it: dispatch, and reads
// of the current state made at the moment of the call.
class DataStoreAccess {
public:
    virtual ~DataStoreAccess() = default;
    virtual void dispatch(const DataAction& action) = 0;
    virtual MetadataDetector filter() const = 0;              // globalImages.filter
    virtual bool taggedHidden() const = 0;                    // globalImages.taggedHidden
    virtual GalleryItemSet selectedGalleryItems() const = 0;  // active.galleryItems
    virtual FolderItemRef activeFolder() const = 0;           // active.folder
    virtual BackupFolderItemRef backupFolder() const = 0;     // settings.backupFolder
};

class Sound {
public:
    virtual ~Sound() = default;
    virtual void play() = 0;
};

struct AppServices {
    AnalyticsTracker& tracker;
    WindowPorts& windows;
    Workspace& workspace;
    UpdateChecker& updateChecker;
    const Bundle& bundle;
    // The system's alert sound.
    std::function<void()> beep;
    // The sound played on save; none: nothing plays.
    std::shared_ptr<Sound> confirmationSound;
    // The logs folder of the running file logger, none before it started.
    std::function<std::optional<FileUrl>()> logsFolder;
    // The database configuration, activated first.
    std::shared_ptr<IntegrationSubitemInterface> database;
    // Makes the data store; called once, at its first use (after the
    // integrations are activated, since it reads the database).
    std::function<std::shared_ptr<DataStoreAccess>()> makeDataStore;
    // Where named analytics events go (panels, menu commands, the data
    // reducer's tagging cases); none: the globals keep a local one.
    CrashReporting* crashReporting = nullptr;
};

class AppGlobals {
public:
    explicit AppGlobals(AppServices services);
    AppGlobals(const AppGlobals&) = delete;
    AppGlobals& operator=(const AppGlobals&) = delete;

    DataStoreAccess& dataStore();
    InterfaceStore& interfaceStore() { return *interfaceStore_; }
    Variable<InterfaceStatelessAction>& statelessActions() { return statelessActions_; }
    Integration& integrations() { return integrations_; }
    Sound* confirmationSound() const { return services_.confirmationSound.get(); }
    Event& event() { return event_; }
    CrashReporting& crashReporting() { return services_.crashReporting ? *services_.crashReporting : ownCrashReporting_; }
    const AppServices& services() const { return services_; }

private:
    AppServices services_;
    LocalCrashReporting ownCrashReporting_;
    Event event_;
    InterfaceReducer interfaceReducer_;
    std::unique_ptr<InterfaceStore> interfaceStore_;
    Variable<InterfaceStatelessAction> statelessActions_{InterfaceStatelessAction::initial};
    Integration integrations_;
    std::shared_ptr<DataStoreAccess> dataStore_;
};

}  // namespace zt
