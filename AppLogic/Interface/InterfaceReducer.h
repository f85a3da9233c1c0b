#pragma once
// Computes the next interface state and performs the window and desktop
// effects that belong to interface actions, through injected ports.
#include "AppLogic/Actions/DataAction.h"
#include "AppLogic/Actions/InterfaceAction.h"
#include "AppLogic/Actions/UserAction.h"
#include "AppLogic/Integrations/Event.h"
#include "AppLogic/Interface/InterfaceState.h"
#include "AppLogic/Interface/WindowPorts.h"
#include "AppLogic/Store/Store.h"

namespace zt {

using InterfaceStore = Store<InterfaceState, InterfaceAction>;

class InterfaceReducer {
public:
    InterfaceReducer(WindowPorts& windows, Workspace& workspace, Event& event)
        : windows_(windows), workspace_(workspace), event_(event) {}

    InterfaceState reduce(const InterfaceAction& action, const InterfaceState& state);
    // An action of another store leaves the state as it is.
    InterfaceState reduce(const DataAction& action, const InterfaceState& state);

    // The interface store, reduced by `reducer` (which must outlive it).
    static std::unique_ptr<InterfaceStore> makeStore(InterfaceReducer& reducer,
                                                     InterfaceState initial = initialInterfaceState());

private:
    InterfaceState replaceController(const InterfaceState& state, std::shared_ptr<WindowController> controller);

    WindowPorts& windows_;
    Workspace& workspace_;
    Event& event_;
};

// The toolbar's mapping: the sidebar button toggles the sidebar; a scene button
// shows its scene, or the gallery when that scene is already shown.
InterfaceAction toolbarAction(ToolbarButton button, UIScene activeScene);

}  // namespace zt
