#pragma once
// Outside services configured once at start, activated in field order:
// the database, the analytics tracker, the geocoder.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Bundle.h"
#include "platform/local/AnalyticsTracker.h"

namespace zt {

class IntegrationSubitemInterface {
public:
    virtual ~IntegrationSubitemInterface() = default;
    virtual void activate() = 0;
};

class IntegrationInterface {
public:
    virtual ~IntegrationInterface() = default;
    virtual void activate() = 0;
};

class Integration final : public IntegrationInterface {
public:
    Integration(std::shared_ptr<IntegrationSubitemInterface> realm,
                std::shared_ptr<IntegrationSubitemInterface> analytics,
                std::shared_ptr<IntegrationSubitemInterface> geocoder)
        : realm(std::move(realm)), analytics(std::move(analytics)), geocoder(std::move(geocoder)) {}

    // realm, then analytics, then geocoder; a missing one is skipped.
    void activate() override;

    const std::shared_ptr<IntegrationSubitemInterface> realm;
    const std::shared_ptr<IntegrationSubitemInterface> analytics;
    const std::shared_ptr<IntegrationSubitemInterface> geocoder;
};

// An integration whose activation is a call into another module (the database
// configuration is one).
class CallbackIntegration final : public IntegrationSubitemInterface {
public:
    explicit CallbackIntegration(std::function<void()> activate) : activate_(std::move(activate)) {}
    void activate() override {
        if (activate_) activate_();
    }

private:
    std::function<void()> activate_;
};

// Reads "Google" -> "GA-TrackingID" from the program's information dictionary
// and configures the tracker with it; without it prints one line and leaves the
// tracker unconfigured.
class GoogleAnalyticsIntegration final : public IntegrationSubitemInterface {
public:
    GoogleAnalyticsIntegration(const Bundle& bundle, AnalyticsTracker& tracker) : bundle_(bundle), tracker_(tracker) {}
    void activate() override;

private:
    const Bundle& bundle_;
    AnalyticsTracker& tracker_;
};

// The geocoder reads its own key: nothing to do.
class GoogleGeocoderIntegration final : public IntegrationSubitemInterface {
public:
    void activate() override {}
};

}  // namespace zt
