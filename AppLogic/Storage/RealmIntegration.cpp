#include "AppLogic/Storage/RealmIntegration.h"

#include "platform/base/Paths.h"

namespace zt {

DatabaseConfiguration RealmIntegration::configuration() {
    DatabaseConfiguration configuration;
    configuration.fileURL = Paths::applicationSupport() / "ZarvoTag" / "default.realm";
    configuration.schemaVersion = 4;
    // No stored record needs changing between the versions so far.
    configuration.migrationBlock = [](Database&, std::uint64_t) {};
    configuration.readOnly = false;
    return configuration;
}

void RealmIntegration::activate() { Database::setDefaultConfiguration(configuration()); }

}  // namespace zt
