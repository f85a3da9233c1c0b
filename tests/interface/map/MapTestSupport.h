#pragma once
// A panel environment over a data store of the test's own, with the user
// intents and analytics events recorded as their printed forms, and a fake
// reverse geocoder answered by hand.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AppLogic/Actions/ActionPrinter.h"
#include "AppLogic/Data/DataStore.h"
#include "interface/app/PanelEnvironment.h"
#include "platform/fakes/ManualMainQueue.h"
#include "platform/gazetteer/Geocoder.h"
#include "tagging/places/Place.h"

namespace zt::ui::testing {

inline DataState emptyState() {
    return DataState(std::make_shared<const FoldersData>(), std::make_shared<const GalleryData>(),
                     std::make_shared<const GlobalImagesData>(true, MetadataDetector(0), GalleryItemSet{}),
                     std::make_shared<const ActiveData>(), std::make_shared<const PlacesData>(),
                     std::make_shared<const PeopleData>(), SettingsData::defaults());
}

// Search results become the state's place search, as the data reducer does.
inline DataState testReduce(const DataAction& action, const DataState& state) {
    if (const auto* found = std::get_if<DataAction::completeLocationSearch>(&action.value)) {
        const auto& a = *state.active;
        DataState next = state;
        next.active = std::make_shared<const ActiveData>(a.folder, a.galleryItems, a.describe, a.imageEditing,
                                                         PlaceSearchData::make(found->foundPlaces), GalleryItemSet{});
        return next;
    }
    return state;
}

inline LocatedPlaceRef placeAt(const std::string& text, double latitude, double longitude) {
    auto record = ZVCorvane::corvaneUsingSublocation(std::nullopt, text, std::nullopt, std::nullopt, std::nullopt,
                                                     ZVLocation::locationUsing(latitude, longitude, std::nullopt));
    return std::make_shared<LocatedPlace>(text, record);
}

struct Environment {
    Environment() : store(testReduce, emptyState()), stateless(InterfaceStatelessAction::initial) {
        env.perform = [this](const UserAction& action) {
            performed.push_back(describe(action));
            actions.push_back(action);
            if (onPerform) onPerform(action);
        };
        env.trackEvent = [this](const std::string& event) { events.push_back(event); };
        env.dataStore = &store;
        env.statelessActions = &stateless;
        env.mainQueue = &queue;
    }
    // Shows search results as the reducer would after a search.
    void showResults(std::vector<LocatedPlaceRef> places) {
        store.dispatch(DataAction::completeLocationSearch{std::move(places)});
    }

    DataStoreCore store;
    Variable<InterfaceStatelessAction> stateless;
    ManualMainQueue queue;
    PanelEnvironment env;
    std::vector<std::string> performed;  // printed forms
    std::vector<UserAction> actions;
    std::vector<std::string> events;
    std::function<void(const UserAction&)> onPerform;
};

// The payload of a places(didApplyActivePlaceToPlaces) action, none for another.
inline const PlacesUserAction::didApplyActivePlaceToPlaces* appliedToPlaces(const UserAction& action) {
    const auto* places = std::get_if<UserAction::places>(&action.value);
    return places ? std::get_if<PlacesUserAction::didApplyActivePlaceToPlaces>(&places->action.value) : nullptr;
}

// Records reverse look-ups; the test answers them (on its own thread, as the
// real one answers on its worker).
class FakeReverseGeocoder final : public ReverseGeocoder {
public:
    struct Request {
        ZVCoordinate2D coordinate;
        ReverseGeocodeCompletion completion;
    };
    void reverseGeocodeLocation(ZVCoordinate2D coordinate, ReverseGeocodeCompletion completion) override {
        requests.push_back({coordinate, std::move(completion)});
    }
    void cancelGeocode() override {
        ++cancels;
        // Like the real one: what is pending completes as cancelled.
        for (auto& r : requests) {
            if (r.completion) {
                auto c = std::move(r.completion);
                r.completion = nullptr;
                c({}, std::string(kGeocodeCancelledError));
            }
        }
    }
    // Answers the latest request with a placemark named `city` at its point.
    void answer(std::optional<std::string> city, std::optional<std::string> error = std::nullopt) {
        ASSERT_FALSE(requests.empty());
        auto& r = requests.back();
        ASSERT_TRUE(r.completion);
        auto c = std::move(r.completion);
        r.completion = nullptr;
        std::vector<Placemark> placemarks;
        if (!error) {
            Placemark p;
            p.location = ZVPosition{r.coordinate, std::nullopt};
            p.locality = city;
            if (city) p.country = "Testland";
            placemarks.push_back(p);
        }
        c(placemarks, error);
    }
    std::vector<Request> requests;
    int cancels = 0;
};

}  // namespace zt::ui::testing
