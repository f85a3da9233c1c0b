/*
 * Activates the three configured services in order, and configures the analytics tracker from the
 * bundle's tracking identifier, printing one line and stopping when the identifier is absent.
 */
#include "AppLogic/Integrations/Integration.h"

#include "platform/base/PrintLine.h"

namespace zt {

void Integration::activate() {
    for (const auto& item : {realm, analytics, geocoder}) {
        if (item) item->activate();
    }
}

void GoogleAnalyticsIntegration::activate() {
    const auto identifier = bundle_.string("Google", "GA-TrackingID");
    if (!identifier) {
        printLine("Failed to read Google Analytics identifier from the info.plist file (Google->GA-TrackingID)");
        return;
    }
    tracker_.activateConfiguration(*identifier);
}

}  // namespace zt
