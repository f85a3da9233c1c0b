#pragma once
// What every panel and window of the interface is given: the two sinks it
// speaks through and the stores it draws. The program wires the sinks to
// User::perform and the local analytics service; widget tests pass recorders.
#include <functional>
#include <string>

#include "AppLogic/Actions/InterfaceAction.h"
#include "AppLogic/Actions/UserAction.h"
#include "AppLogic/Data/DataStore.h"
#include "AppLogic/Interface/InterfaceReducer.h"
#include "AppLogic/Store/Variable.h"
#include "platform/base/MainQueue.h"

namespace zt::ui {

struct PanelEnvironment {
    // Every gesture becomes one user intent handed here (User::perform).
    std::function<void(const UserAction&)> perform;
    // Named events of panels and menu commands (local only, sends nothing).
    std::function<void(const std::string&)> trackEvent;
    // The stores a panel subscribes to; they outlive every panel.
    DataStoreCore* dataStore = nullptr;
    InterfaceStore* interfaceStore = nullptr;
    Variable<InterfaceStatelessAction>* statelessActions = nullptr;
    // Work that must come back to the main thread.
    MainQueue* mainQueue = nullptr;
    // The menu's update check (the program tells the user how updates come).
    std::function<void()> checkForUpdates;
    // The confirmation sound (nothing while none is set).
    std::function<void()> playConfirmationSound;
};

}  // namespace zt::ui
