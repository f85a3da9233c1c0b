#pragma once
// Every user, interface and data action as one analytics event, made from the
// action's printed form. The events go to the local tracker only.
#include <string>
#include <string_view>
#include <vector>

#include "AppLogic/Actions/DataAction.h"
#include "AppLogic/Actions/InterfaceAction.h"
#include "AppLogic/Actions/UserAction.h"
#include "platform/local/AnalyticsTracker.h"

namespace zt {

class Event {
public:
    explicit Event(AnalyticsTracker& tracker) : tracker_(tracker) {}

    // Category, action and label from the parts; the value is integer 0.
    void trackUserAction(const UserAction& action);
    // Category "<Interface>"; the value is part 3 read as a number, else 0.0.
    void trackInterfaceAction(const InterfaceAction& action);
    // Category "<Data>"; the value is integer 0.
    void trackDataAction(const DataAction& action);

    // The printed form split at "(", each piece's last "."-part without ")";
    // the list is printed.
    static std::vector<std::string> analyticsParts(std::string_view text);
    // The interface event's value: the whole text as a decimal number (no
    // blanks, no locale), else 0.
    static double interfaceValue(std::string_view part);

private:
    AnalyticsTracker& tracker_;
};

}  // namespace zt
