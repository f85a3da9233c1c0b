/*
 * Tests the geocoder that answers from a local gazetteer on its own worker thread. Forward
 * searches must return city parts that convert to an address. Reverse lookups must keep the pin's
 * coordinate. Cancelling or destroying the geocoder must complete every open request with the
 * cancel error, and the key accessors must not wait for loading. Callbacks report through
 * promises, and a Gate holds the gazetteer loader so that requests stay pending for as long as a
 * test needs.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "corvane/Conversions.h"
#include "platform/gazetteer/Gazetteer.h"
#include "platform/gazetteer/Geocoder.h"
#include "tests/platform/gazetteer/GazetteerFixture.h"

namespace {

using namespace std::chrono_literals;

std::shared_ptr<const zt::Gazetteer> smallGazetteer() {
    // Built once on first use and shared by every test that asks for it.
    static const auto gazetteer = zt::testing::fixtureGazetteer({
        {"Paris", "", 48.85341, 2.3488, "FR", "11", 2138551},
        {"Lyon", "", 45.74846, 4.84671, "FR", "84", 472317},
    });
    return gazetteer;
}

struct Forward {
    std::vector<GeocoderAddress> results;
    std::optional<std::string> error;
    std::thread::id thread;
};

struct Reverse {
    std::vector<Placemark> placemarks;
    std::optional<std::string> error;
};

TEST(GazetteerGeocoderTest, ForwardAnswersOnItsOwnThreadWithCityParts) {
    zt::GazetteerGeocoder geocoder(smallGazetteer);
    std::promise<Forward> promise;
    geocoder.geocodeAddressString("lyon", 1, [&promise](auto results, auto error) {
        promise.set_value({std::move(results), std::move(error), std::this_thread::get_id()});
    });
    // Blocks until the callback fulfils the promise on the geocoder's thread.
    Forward answer = promise.get_future().get();
    EXPECT_NE(answer.thread, std::this_thread::get_id());
    EXPECT_FALSE(answer.error);
    ASSERT_EQ(answer.results.size(), 1u);
    const GeocoderAddress& lyon = answer.results[0];
    EXPECT_EQ(lyon.locality, "Lyon");
    EXPECT_EQ(lyon.administrativeArea, "Auvergne-Rhône-Alpes");
    EXPECT_EQ(lyon.country, "France");
    EXPECT_EQ(lyon.ISOcountryCode, "FR");
    EXPECT_DOUBLE_EQ(lyon.coordinate.latitude, 45.74846);
    auto record = ZVCorvaneBrellConvertion::corvaneUsingAddress(lyon);
    ASSERT_TRUE(record);
    // Locality, division and country join with commas into the record's address.
    EXPECT_EQ(record->address(), "Lyon, Auvergne-Rhône-Alpes, France");
}

TEST(GazetteerGeocoderTest, ForwardFailuresComeAsErrorsWithNoResults) {
    zt::GazetteerGeocoder geocoder(smallGazetteer);
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", zt::kGeocodeEmptyAddressError}, {" , ", zt::kGeocodeEmptyAddressError}, {"Atlantis", zt::kGeocodeNoResultError}};
    for (const auto& [address, expected] : cases) {
        std::promise<Forward> promise;
        geocoder.geocodeAddressString(address, 2, [&promise](auto results, auto error) {
            promise.set_value({std::move(results), std::move(error), {}});
        });
        Forward answer = promise.get_future().get();
        EXPECT_TRUE(answer.results.empty()) << address;
        EXPECT_EQ(answer.error, expected) << address;
    }
}

TEST(GazetteerGeocoderTest, ReverseKeepsThePinsCoordinate) {
    zt::GazetteerGeocoder geocoder(smallGazetteer);
    // A pin near Paris gets its locality. A pin far out at sea still gets one placemark, with no
    // locality.
    const std::vector<std::pair<ZVCoordinate2D, std::optional<std::string>>> cases{
        {{48.8584, 2.2945}, "Paris"},  // the Eiffel Tower
        {{30.0, -40.0}, std::nullopt},  // the North Atlantic
    };
    for (const auto& [pin, locality] : cases) {
        std::promise<Reverse> promise;
        geocoder.reverseGeocodeLocation(pin, [&promise](auto placemarks, auto error) {
            promise.set_value({std::move(placemarks), std::move(error)});
        });
        Reverse answer = promise.get_future().get();
        EXPECT_FALSE(answer.error);
        ASSERT_EQ(answer.placemarks.size(), 1u);
        const Placemark& placemark = answer.placemarks[0];
        ASSERT_TRUE(placemark.location);
        // Exact equality: the placemark carries the pin itself, not the coordinate of the nearest
        // place.
        EXPECT_EQ(placemark.location->coordinate.latitude, pin.latitude);
        EXPECT_EQ(placemark.location->coordinate.longitude, pin.longitude);
        EXPECT_EQ(placemark.locality, locality);

        // What the map makes of it: the record sits where the pin was dropped.
        auto record = ZVCorvaneAppleConvertion::corvaneUsingPlacemark(placemark);
        ASSERT_TRUE(record);
        ASSERT_TRUE(record->location);
        EXPECT_EQ(record->location->latitude, pin.latitude);
        EXPECT_EQ(record->city, locality);
    }
}

// A gazetteer source that holds the worker until the test lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, open = false;
    // Records entry, wakes waitUntilEntered, then blocks until release.
    void enterAndWait() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void waitUntilEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(GazetteerGeocoderTest, CancelCompletesEveryOpenRequestOnceWithTheCancelError) {
    auto gate = std::make_shared<Gate>();
    zt::GazetteerGeocoder geocoder([gate] {
        gate->enterAndWait();
        return smallGazetteer();
    });
    std::mutex mutex;
    std::vector<std::optional<std::string>> errors;
    auto record = [&](auto, std::optional<std::string> error) {
        std::lock_guard lock(mutex);
        errors.push_back(std::move(error));
    };
    std::promise<void> last;
    // This request blocks inside the loader, and the reverse request made next waits behind it.
    // Cancelling then must finish both with the cancel error.
    geocoder.geocodeAddressString("Paris", 1, record);
    gate->waitUntilEntered();
    geocoder.reverseGeocodeLocation({45.7, 4.8}, record);
    geocoder.cancelGeocode();
    gate->release();
    // A request made after the cancel is answered normally.
    geocoder.geocodeAddressString("Lyon", 1, [&](auto results, auto error) {
        EXPECT_EQ(results.size(), 1u);
        EXPECT_FALSE(error);
        last.set_value();
    });
    ASSERT_EQ(last.get_future().wait_for(10s), std::future_status::ready);
    std::lock_guard lock(mutex);
    // Exactly two errors, so each cancelled request was completed once and only once.
    EXPECT_EQ(errors, (std::vector<std::optional<std::string>>{zt::kGeocodeCancelledError, zt::kGeocodeCancelledError}));
}

TEST(GazetteerGeocoderTest, DestroyingTheGeocoderCompletesQueuedRequests) {
    auto gate = std::make_shared<Gate>();
    std::atomic<int> calls{0};
    std::optional<std::string> queuedError;
    {
        // The first request holds the worker in the loader. The second is still queued when the
        // geocoder is destroyed.
        zt::GazetteerGeocoder geocoder([gate] {
            gate->enterAndWait();
            return smallGazetteer();
        });
        geocoder.geocodeAddressString("Paris", 1, [&](auto, auto) { ++calls; });
        gate->waitUntilEntered();
        geocoder.geocodeAddressString("Lyon", 1, [&](auto, auto error) {
            queuedError = error;
            ++calls;
        });
        // The release comes from a detached thread after 50 ms. The closing brace below must block
        // until the loader returns and both callbacks have run. The shared_ptr keeps the gate
        // alive for that thread.
        std::thread opener([gate] {
            std::this_thread::sleep_for(50ms);
            gate->release();
        });
        opener.detach();
    }
    // Both callbacks ran before the destructor returned, and the queued request got the cancel
    // error.
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(queuedError, zt::kGeocodeCancelledError);
}

TEST(GazetteerGeocoderTest, SharedGeocoderKeepsTheKeyItIsGiven) {
    zt::GazetteerGeocoder geocoder(smallGazetteer);
    // A new geocoder starts with no key.
    EXPECT_FALSE(geocoder.googleAPIKey());
    geocoder.setGoogleAPIKey(std::string("k"));
    EXPECT_EQ(geocoder.googleAPIKey(), "k");

    // The key is read on the main thread before every search: it must not
    // wait for the gazetteer to finish loading.
    auto gate = std::make_shared<Gate>();
    zt::GazetteerGeocoder loading([gate] {
        gate->enterAndWait();
        return smallGazetteer();
    });
    std::promise<void> answered;
    loading.geocodeAddressString("Lyon", 1, [&answered](auto, auto) { answered.set_value(); });
    gate->waitUntilEntered();
    // The key is set and read from another thread while the worker is still blocked in the loader.
    auto key = std::async(std::launch::async, [&loading] {
        loading.setGoogleAPIKey(std::string("k"));
        return loading.googleAPIKey();
    });
    // Five seconds is the limit. A setter or getter that waited for loading would still be blocked
    // here.
    const bool prompt = key.wait_for(5s) == std::future_status::ready;
    gate->release();
    EXPECT_TRUE(prompt);
    EXPECT_EQ(key.get(), "k");
    // Waits for the blocked search to answer before `loading` and the promise go out of scope.
    answered.get_future().wait();
}

}  // namespace
