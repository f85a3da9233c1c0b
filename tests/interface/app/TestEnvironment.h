/*
 * Supplies doubles for interface tests: a workspace that records revealed files and opened URLs,
 * window ports that make no windows, and TestEnvironment. TestEnvironment builds a real
 * InterfaceReducer store and fills a PanelEnvironment whose perform and trackEvent callbacks
 * record strings instead of acting. Tests dispatch actions to the store, drain the manual queue,
 * and then compare performed or events with the strings they expect.
 */
#pragma once
// A panel environment over real stores and recording sinks, with window ports
// that make real windows and count them.
#include <memory>
#include <string>
#include <vector>

#include "AppLogic/Actions/ActionPrinter.h"
#include "AppLogic/Integrations/Event.h"
#include "AppLogic/Interface/InterfaceReducer.h"
#include "interface/app/PanelEnvironment.h"
#include "platform/fakes/ManualMainQueue.h"
#include "platform/local/AnalyticsTracker.h"

namespace zt::test {

class RecordingWorkspace final : public Workspace {
public:
    // Records each request in order, so tests can check what was revealed or opened.
    void revealInFileManager(const FileUrl& url) override { revealed.push_back(url); }
    void openUrl(const std::string& url) override { opened.push_back(url); }
    std::vector<FileUrl> revealed;
    std::vector<std::string> opened;
};

// Window ports for tests that make panels without windows.
class NoWindows final : public WindowPorts {
public:
    // Both controllers come back null, so this suits only code that does not use the windows it
    // asks for.
    std::shared_ptr<WindowController> makeSplashController(Size) override { return nullptr; }
    std::shared_ptr<WindowController> loadMainController() override { return nullptr; }
    void activateApplication() override {}
    bool previewPanelExists() const override { return false; }
    PreviewPanel* sharedPreviewPanel() override { return nullptr; }
};

struct TestEnvironment {
    explicit TestEnvironment(WindowPorts& windows)
        : event(tracker), reducer(windows, workspace, event), store(InterfaceReducer::makeStore(reducer)) {
        // Each action is stored as its describe() text, so tests compare plain string lists.
        env.perform = [this](const UserAction& action) { performed.push_back(describe(action)); };
        env.trackEvent = [this](const std::string& name) { events.push_back(name); };
        // The environment holds raw pointers to the store, the stateless variable and the queue,
        // so it must not outlive this object.
        env.interfaceStore = store.get();
        env.statelessActions = &stateless;
        env.mainQueue = &queue;
    }

    LocalAnalyticsTracker tracker;
    Event event;
    RecordingWorkspace workspace;
    InterfaceReducer reducer;
    std::unique_ptr<InterfaceStore> store;
    // Starts at the initial stateless action.
    Variable<InterfaceStatelessAction> stateless{InterfaceStatelessAction::initial};
    ManualMainQueue queue;
    ui::PanelEnvironment env;
    std::vector<std::string> performed;
    std::vector<std::string> events;
};

}  // namespace zt::test
