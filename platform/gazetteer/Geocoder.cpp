/*
 * Turns offline gazetteer lookups into geocoder answers and serves them asynchronously. The free
 * functions answer one search or nearest-place query on the calling thread. GazetteerGeocoder
 * queues each request as a closure that holds the shared state (source, loaded gazetteer, cancel
 * generation, key) and a CompleteOnce wrapper by shared pointer. A cancel raises the generation,
 * and each request compares it with the value recorded at queueing time, both before and after its
 * work. sharedGeocoder creates the process-wide instance on first use, under a mutex.
 */
#include "platform/gazetteer/Geocoder.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/base/OperationQueue.h"
#include "platform/gazetteer/Gazetteer.h"

namespace zt {

namespace {

// Empty text becomes no value, so an address never carries a field that is present but blank.
std::optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// True for the empty string and for text made only of spaces, tabs, line breaks and commas, such
// as " , ".
bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n,") == std::string::npos;
}

// Calls its completion exactly once: with the answer, or with the cancel error
// when the request is dropped before it was answered.
template <typename Result>
class CompleteOnce {
public:
    using Completion = std::function<void(std::vector<Result>, std::optional<std::string>)>;
    explicit CompleteOnce(Completion completion) : completion_(std::move(completion)) {}
    // When the last shared owner releases the wrapper before any answer was given, the destructor
    // still delivers the cancel error.
    ~CompleteOnce() {
        if (completion_) completion_({}, std::string(kGeocodeCancelledError));
    }
    CompleteOnce(const CompleteOnce&) = delete;
    CompleteOnce& operator=(const CompleteOnce&) = delete;
    void operator()(std::vector<Result> results, std::optional<std::string> error) {
        // The completion is moved out and cleared before it runs, so a second call, or the
        // destructor later, finds nothing to call.
        Completion completion = std::move(completion_);
        completion_ = nullptr;
        if (completion) completion(std::move(results), std::move(error));
    }

private:
    Completion completion_;
};

}  // namespace

GeocoderAddress gazetteerAddress(const GazetteerCity& city) {
    GeocoderAddress result;
    result.coordinate = {city.latitude, city.longitude};
    result.locality = nonEmpty(city.name);
    result.administrativeArea = nonEmpty(city.state);
    result.country = nonEmpty(city.country);
    result.ISOcountryCode = nonEmpty(city.countryCode);
    return result;
}

std::vector<GeocoderAddress> gazetteerAddresses(const Gazetteer& gazetteer, const std::string& address,
                                                std::size_t limit) {
    std::vector<GeocoderAddress> results;
    // Each index from search, in its order, becomes one address; the limit is passed on to search.
    for (std::size_t index : gazetteer.search(address, limit)) results.push_back(gazetteerAddress(gazetteer.city(index)));
    return results;
}

Placemark gazetteerPlacemark(const Gazetteer& gazetteer, ZVCoordinate2D coordinate, std::optional<ZVDate> timestamp) {
    Placemark placemark;
    // The position is always the queried coordinate, not the city's; when nearest finds no city,
    // the placemark carries only this position.
    placemark.location = ZVPosition{coordinate, timestamp};
    if (auto index = gazetteer.nearest(coordinate.latitude, coordinate.longitude)) {
        const GazetteerCity city = gazetteer.city(*index);
        // The city's name serves as both the placemark's name and its locality.
        placemark.name = nonEmpty(city.name);
        placemark.locality = nonEmpty(city.name);
        placemark.administrativeArea = nonEmpty(city.state);
        placemark.country = nonEmpty(city.country);
        placemark.ISOcountryCode = nonEmpty(city.countryCode);
    }
    return placemark;
}

// What the worker's requests share with the geocoder; kept apart from the
// queue so that a request never owns the thread it runs on.
struct GazetteerGeocoderState {
    GazetteerGeocoder::Source source;
    // Raised by cancelGeocode; each request records the value when queued and treats any change as
    // a cancel.
    std::atomic<unsigned long> generation{0};
    std::mutex mutex;  // held while the gazetteer loads
    std::shared_ptr<const Gazetteer> gazetteer;
    // Apart from the loading lock: the key is read on the caller's thread.
    mutable std::mutex keyMutex;
    std::optional<std::string> apiKey;

    // The lock is held through source(), so concurrent callers wait for one load. If the source
    // yields null, the field stays null and the next request tries again.
    std::shared_ptr<const Gazetteer> loaded() {
        std::lock_guard lock(mutex);
        if (!gazetteer) gazetteer = source ? source() : Gazetteer::shared();
        return gazetteer;
    }
};

struct GazetteerGeocoder::Impl {
    std::shared_ptr<GazetteerGeocoderState> state = std::make_shared<GazetteerGeocoderState>();
    OperationQueue queue{"Gazetteer", 1};
};

GazetteerGeocoder::GazetteerGeocoder(Source source) : impl_(std::make_shared<Impl>()) {
    impl_->state->source = std::move(source);
}

GazetteerGeocoder::~GazetteerGeocoder() = default;

void GazetteerGeocoder::geocodeAddressString(const std::string& address, int /*service*/, GeocodeCompletion completion) {
    // Without a completion there is nobody to answer, so no work is queued.
    if (!completion) return;
    auto once = std::make_shared<CompleteOnce<GeocoderAddress>>(std::move(completion));
    auto state = impl_->state;
    // Recorded on the caller's thread, so a cancel issued after this call returns also ends this
    // request.
    const unsigned long generation = state->generation.load();
    impl_->queue.addOperation([state, once, address, generation](const Operation&) {
        // A cancel issued while the request waited skips the gazetteer load entirely.
        if (state->generation.load() != generation) {
            (*once)({}, std::string(kGeocodeCancelledError));
            return;
        }
        if (isBlank(address)) {
            (*once)({}, std::string(kGeocodeEmptyAddressError));
            return;
        }
        auto gazetteer = state->loaded();
        // A missing gazetteer yields no addresses, which ends in the no-result error below.
        std::vector<GeocoderAddress> results = gazetteer ? gazetteerAddresses(*gazetteer, address) : std::vector<GeocoderAddress>{};
        // Checked again because loading and searching can take long; a cancel during them wins
        // over the answer.
        if (state->generation.load() != generation) {
            (*once)({}, std::string(kGeocodeCancelledError));
        } else if (results.empty()) {
            (*once)({}, std::string(kGeocodeNoResultError));
        } else {
            (*once)(std::move(results), std::nullopt);
        }
    });
}

void GazetteerGeocoder::reverseGeocodeLocation(ZVCoordinate2D coordinate, ReverseGeocodeCompletion completion) {
    if (!completion) return;
    auto once = std::make_shared<CompleteOnce<Placemark>>(std::move(completion));
    auto state = impl_->state;
    const unsigned long generation = state->generation.load();
    impl_->queue.addOperation([state, once, coordinate, generation](const Operation&) {
        if (state->generation.load() != generation) {
            (*once)({}, std::string(kGeocodeCancelledError));
            return;
        }
        auto gazetteer = state->loaded();
        // A point looked up has no time of its own: the clock's would reach photos as GPS time.
        Placemark placemark;
        // Without a gazetteer, the answer is still one placemark that holds only the position.
        if (gazetteer) {
            placemark = gazetteerPlacemark(*gazetteer, coordinate, std::nullopt);
        } else {
            placemark.location = ZVPosition{coordinate, std::nullopt};
        }
        if (state->generation.load() != generation) {
            (*once)({}, std::string(kGeocodeCancelledError));
        } else {
            (*once)({std::move(placemark)}, std::nullopt);
        }
    });
}

// Only raises the counter; queued and running requests notice it at their next check and still
// complete on the worker.
void GazetteerGeocoder::cancelGeocode() { impl_->state->generation.fetch_add(1); }

std::optional<std::string> GazetteerGeocoder::googleAPIKey() const {
    // The key has its own lock, so reading it never waits for a gazetteer load.
    std::lock_guard lock(impl_->state->keyMutex);
    return impl_->state->apiKey;
}

void GazetteerGeocoder::setGoogleAPIKey(std::optional<std::string> key) {
    std::lock_guard lock(impl_->state->keyMutex);
    impl_->state->apiKey = std::move(key);
}

namespace {
std::mutex sharedMutex;
std::shared_ptr<GeocoderService>& sharedSlot() {
    static std::shared_ptr<GeocoderService> slot;
    return slot;
}
}  // namespace

std::shared_ptr<GeocoderService> sharedGeocoder() {
    std::lock_guard lock(sharedMutex);
    auto& slot = sharedSlot();
    // Created on first use; after setSharedGeocoder(nullptr), the next call creates a fresh
    // default instance.
    if (!slot) slot = std::make_shared<GazetteerGeocoder>();
    return slot;
}

void setSharedGeocoder(std::shared_ptr<GeocoderService> geocoder) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::move(geocoder);
}

// Each call makes an independent geocoder with its own queue and cancel generation, on the default
// source.
std::shared_ptr<ReverseGeocoder> makeReverseGeocoder() { return std::make_shared<GazetteerGeocoder>(); }

}  // namespace zt
