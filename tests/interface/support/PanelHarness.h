#pragma once
// A panel's environment for widget tests: stores the test drives by hand and
// sinks that record every intent (as printed) and every named event.
#include <QCoreApplication>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "AppLogic/Actions/ActionPrinter.h"
#include "AppLogic/Data/DataStore.h"
#include "interface/app/PanelEnvironment.h"
#include "platform/fakes/ManualMainQueue.h"

namespace zt::testing {

// A printed action without the nested enumerations' type names:
// "places(updatePlaces(placesText: Optional(\"Lake\")))".
inline std::string shortForm(const std::string& printed) {
    static const std::regex typeName("ZarvoTag\\.[A-Za-z]+\\.");
    return std::regex_replace(printed, typeName, "");
}

// An empty state; `with` replaces parts of it.
inline DataState emptyDataState() {
    return DataState(std::make_shared<const FoldersData>(), std::make_shared<const GalleryData>(),
                     std::make_shared<const GlobalImagesData>(false, MetadataDetector{}, GalleryItemSet{}),
                     std::make_shared<const ActiveData>(), std::make_shared<const PlacesData>(),
                     std::make_shared<const PeopleData>(), SettingsData::defaults());
}

class PanelHarness {
public:
    PanelHarness() : PanelHarness(emptyDataState()) {}
    explicit PanelHarness(DataState initial)
        : dataStore([this](const DataAction&, const DataState& s) { return next_ ? std::move(*next_) : s; },
                    std::move(initial)) {
        env.perform = [this](const UserAction& action) { actions.push_back(shortForm(describe(action))); };
        env.trackEvent = [this](const std::string& name) { events.push_back(name); };
        env.dataStore = &dataStore;
        env.mainQueue = &queue;
    }

    // Publishes a new state to every subscriber, then runs what they posted.
    void publish(DataState state) {
        publishQueued(std::move(state));
        drain();
    }
    void publish(const DataChanges& changes) { publish(copyWithChanges(dataStore.state(), changes, nullptr)); }
    // Publishes as the program's store does inside a gesture: what subscribers
    // post waits for the event loop, behind the events already queued.
    void publishQueued(DataState state) {
        next_ = std::make_unique<DataState>(std::move(state));
        dataStore.dispatch(DataAction::reloadPlaces{});
        next_.reset();
    }
    void publishQueued(const DataChanges& changes) {
        publishQueued(copyWithChanges(dataStore.state(), changes, nullptr));
    }
    void drain() {
        QCoreApplication::processEvents();
        queue.drain();
        QCoreApplication::processEvents();
    }

    DataStoreCore dataStore;
    ManualMainQueue queue;
    ui::PanelEnvironment env;
    std::vector<std::string> actions;
    std::vector<std::string> events;

private:
    std::unique_ptr<DataState> next_;
};

}  // namespace zt::testing
