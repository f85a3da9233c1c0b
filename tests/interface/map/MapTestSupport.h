#pragma once
// The panel harness with the map panels' extras, places to show and a fake
// reverse geocoder answered by hand.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../support/PanelHarness.h"
#include "platform/gazetteer/Geocoder.h"
#include "tagging/places/Place.h"

namespace zt::ui::testing {

inline LocatedPlaceRef placeAt(const std::string& text, double latitude, double longitude) {
    auto record = ZVCorvane::corvaneUsingSublocation(std::nullopt, text, std::nullopt, std::nullopt, std::nullopt,
                                                     ZVLocation::locationUsing(latitude, longitude, std::nullopt));
    return std::make_shared<LocatedPlace>(text, record);
}

// The shared harness with the one-shot interface signal, and the intents
// also kept as values.
struct Environment : zt::testing::PanelHarness {
    Environment() {
        auto record = env.perform;
        env.perform = [this, record](const UserAction& action) {
            record(action);
            userActions.push_back(action);
            if (onPerform) onPerform(action);
        };
        env.statelessActions = &stateless;
    }
    // Search results as the data reducer leaves them after a search.
    void showResults(std::vector<LocatedPlaceRef> places) {
        const auto& a = *dataStore.state().active;
        publish(DataChanges{.active = std::make_shared<const ActiveData>(a.folder, a.galleryItems, a.describe,
                                                                         a.imageEditing,
                                                                         PlaceSearchData::make(std::move(places)),
                                                                         GalleryItemSet{})});
    }

    Variable<InterfaceStatelessAction> stateless{InterfaceStatelessAction::initial};
    std::vector<UserAction> userActions;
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
