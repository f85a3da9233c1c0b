#pragma once
// Configures the program's default database at start: "default.realm" in the
// program's Application Support folder, schema version 4, an empty migration.
#include "platform/sqlite/Database.h"

namespace zt {

class RealmIntegration {
public:
    void activate();
    // The configuration activate() installs.
    static DatabaseConfiguration configuration();
};

}  // namespace zt
