/*
 * Its lambdas and the environment's pointers all refer to this object, so a PanelRecorder must
 * stay at the address where it was built, or the panel would report into the old object. Tests
 * read its vectors after each step. showState and showInterface push a chosen state through the
 * matching store with a throwaway action and then erase that action from the logs.
 */
#pragma once
// Both stores and recording sinks for a panel under test: each store reduces
// to whatever state the test puts next and records what was dispatched; the
// environment records every user action and event, in one ordered log too.
#include <QApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Actions/ActionPrinter.h"
#include "AppLogic/Interface/InterfaceReducer.h"
#include "interface/app/PanelEnvironment.h"
#include "platform/fakes/ManualMainQueue.h"
#include "tests/interface/support/PanelHarness.h"

namespace zt::testing {

// Starts from emptyDataState() and replaces only the folders, the active part and the settings;
// the default active part is an empty ActiveData.
inline DataState makeDataState(FoldersDataRef folders, ActiveDataRef active = std::make_shared<const ActiveData>(),
                               SettingsDataRef settings = SettingsData::defaults()) {
    return copyWithChanges(emptyDataState(), {.folders = std::move(folders), .active = std::move(active), .settings = std::move(settings)},
                           nullptr);
}

struct PanelRecorder {
    // The data store's reducer logs each action, then returns the queued state once if there is
    // one, otherwise the state unchanged.
    explicit PanelRecorder(DataState initial = makeDataState(nullptr),
                          InterfaceState interfaceInitial = initialInterfaceState())
        : dataStore([this](const DataAction& action, const DataState& state) {
              dispatched.push_back(describe(action));
              dispatchedActions.push_back(action);
              if (next) {
                  DataState n = *next;
                  // Reset after the copy, so only the first dispatch after queuing gets the new
                  // state.
                  next.reset();
                  return n;
              }
              return state;
          },
                    std::move(initial)),
          interfaceStore([this](const InterfaceAction& action, const InterfaceState& state) {
              interfaceDispatched.push_back(describe(action));
              if (nextInterface) {
                  InterfaceState n = *nextInterface;
                  nextInterface.reset();
                  return n;
              }
              return state;
          },
                         std::move(interfaceInitial)) {
        // Each user action goes into three logs: its text, the action itself, and the combined log
        // that keeps it ordered with events.
        environment.perform = [this](const UserAction& action) {
            performed.push_back(describe(action));
            performedActions.push_back(action);
            log.push_back("perform " + describe(action));
        };
        environment.trackEvent = [this](const std::string& event) {
            events.push_back(event);
            log.push_back("event " + event);
        };
        // Gives the panel pointers into this object, so the recorder must outlive every panel
        // built on it.
        environment.dataStore = &dataStore;
        environment.interfaceStore = &interfaceStore;
        environment.statelessActions = &statelessActions;
        environment.mainQueue = &mainQueue;
    }

    // Puts `state` in the data store and draws it.
    void showState(DataState state) {
        next = std::move(state);
        // deactivateFolder only carries the queued state through the reducer; the two pop_backs
        // erase it, which relies on dispatch logging exactly once and synchronously.
        dataStore.dispatch(DataAction::deactivateFolder{});
        dispatched.pop_back();
        dispatchedActions.pop_back();
        // Drains the main queue so the panel's reaction to the new state runs, then processes
        // events so the panel draws it.
        mainQueue.drain();
        QApplication::processEvents();
    }
    void showInterface(InterfaceState state) {
        nextInterface = std::move(state);
        // Same pattern for the interface store; no main-queue drain, because panels draw from the
        // event that brought the state.
        interfaceStore.dispatch(InterfaceAction::closeViewOnTop{});
        interfaceDispatched.pop_back();
        QCoreApplication::processEvents();  // panels draw after the event that brought the state
    }
    // Empties only the logs; queued states and both stores' current states are kept.
    void clear() {
        performed.clear();
        performedActions.clear();
        events.clear();
        log.clear();
        dispatched.clear();
        dispatchedActions.clear();
        interfaceDispatched.clear();
    }

    std::vector<std::string> performed;
    std::vector<UserAction> performedActions;
    std::vector<std::string> events;
    std::vector<std::string> log;  // performs and events in their order
    std::vector<std::string> dispatched;
    std::vector<DataAction> dispatchedActions;
    std::vector<std::string> interfaceDispatched;
    std::optional<DataState> next;
    std::optional<InterfaceState> nextInterface;
    DataStoreCore dataStore;
    InterfaceStore interfaceStore;
    Variable<InterfaceStatelessAction> statelessActions{InterfaceStatelessAction::initial};
    ManualMainQueue mainQueue;
    ui::PanelEnvironment environment;
};

}  // namespace zt::testing
