#pragma once
// The data store: the data reducer behind a store of the main thread, seen by
// the rest of the program through DataStoreAccess, and its place among the
// application globals.
#include <functional>
#include <memory>

#include "AppLogic/Data/DataReducer.h"
#include "AppLogic/Store/Store.h"
#include "AppLogic/User/AppGlobals.h"

namespace zt {

using DataStoreCore = Store<DataState, DataAction>;

class DataStore final : public DataStoreAccess {
public:
    // The reducer's follow-up actions come back to this store (the context's
    // own dispatch is replaced). The initial state is read at once.
    explicit DataStore(DataContext context);

    void dispatch(const DataAction& action) override { store_->dispatch(action); }
    MetadataDetector filter() const override { return state().globalImages->filter; }
    bool taggedHidden() const override { return state().globalImages->taggedHidden; }
    GalleryItemSet selectedGalleryItems() const override { return state().active->galleryItems; }
    FolderItemRef activeFolder() const override { return state().active->folder; }
    BackupFolderItemRef backupFolder() const override { return state().settings->backupFolder; }

    const DataState& state() const { return store_->state(); }
    // Panels subscribe here.
    DataStoreCore& store() { return *store_; }
    DataReducer& reducer() { return *reducer_; }

private:
    std::unique_ptr<DataReducer> reducer_;
    std::unique_ptr<DataStoreCore> store_;
};

// The context's store ports taken from the globals: the interface store's
// dispatch and its current blocker, and the analytics report of every data
// action. Other ports are kept as given.
DataContext connectToGlobals(DataContext context, AppGlobals& globals);

// For AppServices::makeDataStore: a data store connected to the globals that
// `globals` returns when the store is first used.
std::function<std::shared_ptr<DataStoreAccess>()> makeDataStoreFactory(DataContext context,
                                                                        std::function<AppGlobals&()> globals);

}  // namespace zt
