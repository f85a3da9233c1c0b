#pragma once
// The geocoder front end: turns a typed address into candidate places through
// the shared geocoder, which the program's information dictionary may give a
// web-service key ("Google" / "GeocoderApiKey", read while unset, never logged).
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/ZVCorvane.h"
#include "platform/gazetteer/Geocoder.h"

// Called once per request with the places found (possibly empty, in the
// geocoder's order) and the geocoder's error; runs on the geocoder's thread.
using TessalyCompletion =
    std::function<void(std::vector<std::shared_ptr<ZVCorvane>> places, std::optional<std::string> error)>;

class TessalyInterface {
public:
    virtual ~TessalyInterface() = default;
    virtual void acceptGoogleGeocoderApiKey(const std::optional<std::string>& key) = 0;
    virtual void geocodeAddress(const std::string& address, TessalyCompletion completion) = 0;
    virtual void geocodeAddress(const std::string& address, unsigned long usingService, TessalyCompletion completion) = 0;
    virtual void cancelGeocoding() = 0;
    virtual unsigned long service() const = 0;
    virtual void setService(unsigned long service) = 0;
};

class Tessaly final : public TessalyInterface {
public:
    // The one instance; there is no other way to make one.
    static Tessaly& shared();

    Tessaly(const Tessaly&) = delete;
    Tessaly& operator=(const Tessaly&) = delete;

    // Sets the key on the shared geocoder directly.
    void acceptGoogleGeocoderApiKey(const std::optional<std::string>& key) override;
    // With `service()` as the service choice.
    void geocodeAddress(const std::string& address, TessalyCompletion completion) override;
    // No completion: no request. Service 1 for 1, service 2 for every other value.
    void geocodeAddress(const std::string& address, unsigned long usingService, TessalyCompletion completion) override;
    void cancelGeocoding() override;

    unsigned long service() const override;  // default 0
    void setService(unsigned long service) override;
    // When set, the key is never looked up in the information dictionary.
    bool infoDictionaryChecked() const;
    void setInfoDictionaryChecked(bool checked);

    // The shared geocoder, given the dictionary's key first while it has none.
    std::shared_ptr<zt::GeocoderService> geocoder();

private:
    Tessaly() = default;
    void processAddress(const std::string& address, int service, TessalyCompletion completion);

    std::atomic<unsigned long> service_{0};
    std::atomic<bool> infoDictionaryChecked_{false};
};
