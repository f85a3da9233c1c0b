#pragma once
// The one entry for user intents: turns a UserAction into store dispatches, the
// one-shot interface signal or a direct effect. Main thread only.
#include "AppLogic/Actions/UserAction.h"
#include "AppLogic/User/AppGlobals.h"

namespace zt {

class User {
public:
    // Reports the action first, then performs it. When a case dispatches twice,
    // the first dispatch has finished before the second starts.
    static void perform(AppGlobals& app, const UserAction& action);
};

}  // namespace zt
