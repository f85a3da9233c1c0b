/*
 * Builds the program-wide objects from the services and makes the data store lazily on first
 * request. An inert store stands in when there is no factory or the factory gives null.
 */
#include "AppLogic/User/AppGlobals.h"

namespace zt {
namespace {

// Stands in when no data store was given: dispatches go nowhere.
class InertDataStore final : public DataStoreAccess {
public:
    void dispatch(const DataAction&) override {}
    MetadataDetector filter() const override { return {}; }
    bool taggedHidden() const override { return true; }
    GalleryItemSet selectedGalleryItems() const override { return {}; }
    FolderItemRef activeFolder() const override { return nullptr; }
    BackupFolderItemRef backupFolder() const override { return nullptr; }
};

}  // namespace

// Every initializer after services_ reads services_, not the moved-from parameter. Members build
// in header order, so event_ exists before the reducer takes it, and the reducer exists before the
// store made from it.
AppGlobals::AppGlobals(AppServices services)
    : services_(std::move(services)),
      event_(services_.tracker),
      interfaceReducer_(services_.windows, services_.workspace, event_),
      interfaceStore_(InterfaceReducer::makeStore(interfaceReducer_)),
      integrations_(services_.database,
                    std::make_shared<GoogleAnalyticsIntegration>(services_.bundle, services_.tracker),
                    std::make_shared<GoogleGeocoderIntegration>()) {}

DataStoreAccess& AppGlobals::dataStore() {
    // A null result is replaced as well, so the factory runs at most once and callers always get a
    // usable reference.
    if (!dataStore_) {
        if (services_.makeDataStore) dataStore_ = services_.makeDataStore();
        if (!dataStore_) dataStore_ = std::make_shared<InertDataStore>();
    }
    return *dataStore_;
}

}  // namespace zt
