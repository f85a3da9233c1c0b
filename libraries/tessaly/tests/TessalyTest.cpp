/*
 * Runs the shared front end against a fake geocoder that only records requests, so each test
 * answers them itself and checks the result on the same thread. Before and after each test, the
 * fixture installs a fresh fake and an empty information dictionary and resets the singleton's
 * service and check flag, because Tessaly::shared() keeps them between tests. The last test clears
 * the shared geocoder and runs a real lookup through the offline gazetteer, waiting for its worker
 * thread.
 */
#include "tessaly/Tessaly.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <future>
#include <mutex>

#include "platform/base/Bundle.h"
#include "platform/base/PrintLine.h"
#include "tessaly/Version.h"

namespace {

// Records each request and answers it when the test says so.
class FakeGeocoder final : public zt::GeocoderService {
public:
    // Keeps the completion so a test can answer the request later.
    struct Request {
        std::string address;
        int service;
        zt::GeocodeCompletion completion;
    };
    // The fake never answers by itself; nothing reaches the caller until a test invokes the stored
    // completion.
    void geocodeAddressString(const std::string& address, int service, zt::GeocodeCompletion completion) override {
        requests.push_back({address, service, std::move(completion)});
    }
    void cancelGeocode() override { ++cancels; }
    std::optional<std::string> googleAPIKey() const override { return key; }
    // Counts every write, even of the same value, so a test can prove the dictionary key was not
    // applied again.
    void setGoogleAPIKey(std::optional<std::string> value) override {
        ++keyWrites;
        key = std::move(value);
    }

    std::vector<Request> requests;
    std::optional<std::string> key;
    int keyWrites = 0;
    int cancels = 0;
};

// Builds a result with only a coordinate, a locality and a country, enough for conversion to
// succeed.
GeocoderAddress city(double latitude, double longitude, std::string locality, std::string country) {
    GeocoderAddress address;
    address.coordinate = {latitude, longitude};
    address.locality = std::move(locality);
    address.country = std::move(country);
    return address;
}

struct Answer {
    int calls = 0;
    std::vector<std::shared_ptr<ZVCorvane>> places;
    std::optional<std::string> error;
};

// The completion keeps a reference to answer, so answer must outlive any stored request that may
// still be invoked.
TessalyCompletion recordInto(Answer& answer) {
    return [&answer](std::vector<std::shared_ptr<ZVCorvane>> places, std::optional<std::string> error) {
        ++answer.calls;
        answer.places = std::move(places);
        answer.error = std::move(error);
    };
}

class TessalyTest : public ::testing::Test {
protected:
    // The singleton keeps its service and check flag between tests, so both are reset here and
    // again in TearDown.
    void SetUp() override {
        fake = std::make_shared<FakeGeocoder>();
        zt::setSharedGeocoder(fake);
        zt::setMainBundle(std::make_shared<zt::MapBundle>());
        Tessaly::shared().setService(0);
        Tessaly::shared().setInfoDictionaryChecked(false);
    }
    // Clearing the shared geocoder and the bundle keeps the fake out of tests outside this
    // fixture, such as the gazetteer test.
    void TearDown() override {
        zt::setSharedGeocoder(nullptr);
        zt::setMainBundle(nullptr);
        Tessaly::shared().setService(0);
        Tessaly::shared().setInfoDictionaryChecked(false);
    }
    // Replacing the whole bundle lets a test change the dictionary key between requests.
    static void useKeyInBundle(const std::string& key) {
        auto bundle = std::make_shared<zt::MapBundle>();
        bundle->set("Google", "GeocoderApiKey", key);
        zt::setMainBundle(bundle);
    }

    std::shared_ptr<FakeGeocoder> fake;
};

TEST_F(TessalyTest, OneIsServiceOneAndEveryOtherChoiceIsServiceTwo) {
    // Each pair is a caller's choice and the service the geocoder must receive for it.
    const std::vector<std::pair<unsigned long, int>> cases{{0, 2}, {1, 1}, {2, 2}, {3, 2}, {ULONG_MAX, 2}};
    Answer ignored;
    for (const auto& [choice, service] : cases) {
        Tessaly::shared().geocodeAddress("Lyon", choice, recordInto(ignored));
        // The ASSERT guards the back() calls below against an empty list.
        ASSERT_FALSE(fake->requests.empty());
        EXPECT_EQ(fake->requests.back().service, service) << "using " << choice;
        EXPECT_EQ(fake->requests.back().address, "Lyon");
    }
    // Without a choice the stored service decides.
    Tessaly::shared().geocodeAddress("Lyon", recordInto(ignored));
    // The fixture resets the stored service to 0, which maps to 2.
    EXPECT_EQ(fake->requests.back().service, 2);
    Tessaly::shared().setService(1);
    Tessaly::shared().geocodeAddress("Lyon", recordInto(ignored));
    EXPECT_EQ(fake->requests.back().service, 1);
}

TEST_F(TessalyTest, NoCompletionMakesNoRequest) {
    // Both overloads refuse a null completion before the geocoder is touched.
    Tessaly::shared().geocodeAddress("Lyon", 1, nullptr);
    Tessaly::shared().geocodeAddress("Lyon", nullptr);
    EXPECT_TRUE(fake->requests.empty());
}

TEST_F(TessalyTest, NothingFoundLogsOnceAndHandsOverEmptyListAndError) {
    zt::PrintLineCapture capture;
    Answer answer;
    Tessaly::shared().geocodeAddress("Atlantis", 1, recordInto(answer));
    ASSERT_EQ(fake->requests.size(), 1u);
    // The test plays the geocoder and answers synchronously, so the answer is in place right after
    // this call.
    fake->requests[0].completion({}, std::string("No place found for the address"));

    EXPECT_EQ(answer.calls, 1);
    EXPECT_TRUE(answer.places.empty());
    EXPECT_EQ(answer.error, "No place found for the address");
    EXPECT_EQ(capture.systemLines(),
              std::vector<std::string>{"Geocoder could not find location with address : Atlantis                    \r\n "
                                       "No place found for the address"});
    // The failure goes only to the system log, never to the plain output.
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(TessalyTest, EmptyAnswerWithoutErrorLogsAnEmptyErrorText) {
    zt::PrintLineCapture capture;
    Answer answer;
    Tessaly::shared().geocodeAddress("Atlantis", 2, recordInto(answer));
    // An empty list with no error still logs and still calls the completion once.
    fake->requests[0].completion({}, std::nullopt);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(capture.systemLines(),
              std::vector<std::string>{"Geocoder could not find location with address : Atlantis                    \r\n "});
}

TEST_F(TessalyTest, UnconvertibleResultIsLoggedAndLeftOutOthersKeepTheirOrder) {
    zt::PrintLineCapture capture;
    Answer answer;
    Tessaly::shared().geocodeAddress("Paris", 1, recordInto(answer));
    // The default-constructed middle result has no parts and a zero coordinate, so it converts to
    // nothing.
    std::vector<GeocoderAddress> results{city(48.85341, 2.3488, "Paris", "France"), GeocoderAddress{},
                                         city(33.66094, -95.55551, "Paris", "United States of America")};
    fake->requests[0].completion(results, std::nullopt);

    ASSERT_EQ(answer.calls, 1);
    ASSERT_EQ(answer.places.size(), 2u);
    EXPECT_EQ(answer.places[0]->country, "France");
    EXPECT_EQ(answer.places[1]->country, "United States of America");
    ASSERT_TRUE(answer.places[1]->location);
    EXPECT_DOUBLE_EQ(answer.places[1]->location->latitude, 33.66094);
    // The dropped result is logged through describe, which shows only its zero coordinate.
    EXPECT_EQ(capture.systemLines(),
              std::vector<std::string>{"Geocoder could not create location info for place "
                                       "<GeocoderAddress coordinate: 0.000000, 0.000000>"});
}

TEST_F(TessalyTest, ResultsThatComeWithAnErrorAreStillConverted) {
    zt::PrintLineCapture capture;
    Answer answer;
    Tessaly::shared().geocodeAddress("Lyon", 1, recordInto(answer));
    // A non-empty list that comes with an error is still converted and logged once, and the error
    // is passed on.
    fake->requests[0].completion({city(45.74846, 4.84671, "Lyon", "France")}, std::string("partial"));
    EXPECT_EQ(answer.places.size(), 1u);
    EXPECT_EQ(answer.error, "partial");
    EXPECT_EQ(capture.systemLines().size(), 1u);
}

TEST_F(TessalyTest, KeyComesFromTheInformationDictionaryWhileUnsetAndIsNeverLogged) {
    zt::PrintLineCapture capture;
    Answer answer;
    // No key configured: none is set, and the dictionary is asked again next time.
    Tessaly::shared().geocodeAddress("Lyon", 1, recordInto(answer));
    // The empty dictionary gives no key, so the geocoder stays without one.
    EXPECT_FALSE(fake->key);

    useKeyInBundle("secret-key-123");
    Tessaly::shared().geocodeAddress("Atlantis", 1, recordInto(answer));
    EXPECT_EQ(fake->key, "secret-key-123");
    // Snapshot of the writes so far; the next request must add none.
    const int writes = fake->keyWrites;

    // Once set, the dictionary is not read again.
    useKeyInBundle("another-key");
    // The geocoder now has a key, so the changed dictionary is not read.
    Tessaly::shared().geocodeAddress("Lyon", 1, recordInto(answer));
    EXPECT_EQ(fake->key, "secret-key-123");
    EXPECT_EQ(fake->keyWrites, writes);

    // Failing all three requests makes the front end log each address, and no log line of either
    // kind may contain the key.
    for (auto& request : fake->requests) request.completion({}, std::string("failed"));
    for (const auto& lines : {capture.lines(), capture.systemLines()}) {
        for (const auto& line : lines) EXPECT_EQ(line.find("secret-key-123"), std::string::npos) << line;
    }
}

TEST_F(TessalyTest, CheckedDictionaryAndAcceptedKeyBypassTheLookup) {
    useKeyInBundle("from-dictionary");
    // With the check flag on, the dictionary's key is ignored even though one is present.
    Tessaly::shared().setInfoDictionaryChecked(true);
    Answer answer;
    Tessaly::shared().geocodeAddress("Lyon", 1, recordInto(answer));
    EXPECT_FALSE(fake->key);

    // The accepted key is set directly, whatever the flag says.
    Tessaly::shared().acceptGoogleGeocoderApiKey(std::string("given"));
    EXPECT_EQ(fake->key, "given");
    Tessaly::shared().cancelGeocoding();
    // Cancelling forwards one cancel to the geocoder.
    EXPECT_EQ(fake->cancels, 1);
}

TEST_F(TessalyTest, VersionSymbols) {
    // The string is compared byte for byte, trailing newline included.
    EXPECT_DOUBLE_EQ(TessalyVersionNumber, 1.0);
    EXPECT_STREQ(reinterpret_cast<const char*>(TessalyVersionString), "@(#)PROGRAM:Tessaly  PROJECT:ZarvoKit-1\n");
}

// The whole way through the offline gazetteer, answered on its worker thread.
TEST(TessalyGazetteerTest, FindsACityOffline) {
    // The test relies on zt::sharedGeocoder() supplying the offline gazetteer once the shared
    // geocoder is cleared; with no geocoder, the request would be dropped.
    zt::setSharedGeocoder(nullptr);
    // A promise carries the answer across from the worker thread.
    std::promise<std::pair<std::vector<std::shared_ptr<ZVCorvane>>, std::optional<std::string>>> done;
    Tessaly::shared().geocodeAddress("Lyon, France", 1, [&done](auto places, auto error) {
        done.set_value({std::move(places), std::move(error)});
    });
    auto future = done.get_future();
    // The 30-second bound makes a lost answer fail the test instead of hanging it.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto [places, error] = future.get();
    EXPECT_FALSE(error);
    ASSERT_FALSE(places.empty());
    // The first result is expected to be the matching city, with coordinates within 0.05 degrees
    // of the expected values.
    EXPECT_EQ(places[0]->city, "Lyon");
    EXPECT_EQ(places[0]->countryCode, "FR");
    ASSERT_TRUE(places[0]->location);
    EXPECT_NEAR(places[0]->location->latitude, 45.75, 0.05);
    EXPECT_NEAR(places[0]->location->longitude, 4.85, 0.05);
}

}  // namespace
