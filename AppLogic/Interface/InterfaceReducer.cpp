/*
 * Each interface action is reported and logged, then handled by its kind. Window and gallery
 * actions build new immutable sub-states from the current ones. App actions only cause desktop
 * effects through the workspace and window ports and leave the state as it is. The two display
 * actions swap the current window controller through replaceController, which retires the old
 * controller, shows the new one and stores it in the returned state. makeStore binds a reducer to
 * a store by reference, and toolbarAction turns toolbar buttons into scene changes.
 */
#include "AppLogic/Interface/InterfaceReducer.h"

#include "AppLogic/Actions/ActionPrinter.h"
#include "AppLogic/Actions/Visit.h"
#include "AppLogic/Settings/Settings.h"
#include "platform/base/PrintLine.h"

namespace zt {

InterfaceState InterfaceReducer::reduce(const DataAction&, const InterfaceState& state) { return state; }

InterfaceState InterfaceReducer::reduce(const InterfaceAction& action, const InterfaceState& state) {
    // Every interface action is reported and logged before any case runs, including those that
    // leave the state unchanged.
    event_.trackInterfaceAction(action);
    printLine("==========================");
    printLine("received interface action: " + describe(action));

    using A = InterfaceAction;
    const WindowInterface& window = *state.mainWindow;
    // next starts as a copy that shares the current sub-states; the cases swap in new immutable
    // objects instead of changing shared ones, and an action that sets nothing returns the state
    // as given.
    InterfaceState next = state;
    std::visit(
        Overloaded{
            [&](const A::updateScreen& c) {
                // A scene change keeps the sidebar setting and drops any view on top.
                next.mainWindow = std::make_shared<const WindowInterface>(c.forScene, window.sidebarHidden, std::nullopt);
            },
            [&](const A::showViewOnTop& c) {
                next.mainWindow =
                    std::make_shared<const WindowInterface>(window.activeScene, window.sidebarHidden, c.view);
            },
            [&](const A::toggleSidebar&) {
                // Toggling the sidebar also closes any view on top.
                next.mainWindow =
                    std::make_shared<const WindowInterface>(window.activeScene, !window.sidebarHidden, std::nullopt);
            },
            [&](const A::closeViewOnTop&) {
                next.mainWindow =
                    std::make_shared<const WindowInterface>(window.activeScene, window.sidebarHidden, std::nullopt);
            },
            [&](const A::gallery& c) {
                std::visit(Overloaded{
                               [&](const GalleryInterfaceAction::changeGridItem& g) {
                                   // A new grid size clears any blocker, so it also ends a block.
                                   next.gallery = std::make_shared<const GalleryInterface>(g.size, std::nullopt);
                               },
                               [&](const GalleryInterfaceAction::blockInterface& g) {
                                   // The grid returns to its default size when a block starts and when it ends.
                                   next.gallery = std::make_shared<const GalleryInterface>(
                                       Settings::GallerySettings::defaultGridItemSize, g.blocker);
                               },
                           },
                           c.action.value);
            },
            [&](const A::app& c) {
                std::visit(Overloaded{
                               [&](const AppAction::showInFinder& a) { workspace_.revealInFileManager(a.url); },
                               [&](const AppAction::openUrl& a) { workspace_.openUrl(a.url); },
                               [&](const AppAction::openPreview&) {
                                   // When no panel is returned, opening the preview does nothing.
                                   if (PreviewPanel* panel = windows_.sharedPreviewPanel()) {
                                       panel->makeKeyAndOrderFront();
                                       panel->reloadData();
                                   }
                               },
                               [&](const AppAction::closePreview&) {
                                   // Asking for the shared panel would make it: look first.
                                   if (!windows_.previewPanelExists()) return;
                                   PreviewPanel* panel = windows_.sharedPreviewPanel();
                                   // A panel that exists but is hidden is left open.
                                   if (panel && panel->isVisible()) {
                                       panel->orderOut();
                                       panel->close();
                                   }
                               },
                           },
                           c.action.value);
            },
            [&](const A::displaySplashScreen&) {
                // When no controller is made, the state and the current controller stay as they
                // were.
                if (auto splash = windows_.makeSplashController(Settings::SplashScreen::size)) {
                    next = replaceController(state, std::move(splash));
                }
            },
            [&](const A::displayMainScreen&) {
                if (auto main = windows_.loadMainController()) next = replaceController(state, std::move(main));
            },
        },
        action.value);
    return next;
}

InterfaceState InterfaceReducer::replaceController(const InterfaceState& state,
                                                   std::shared_ptr<WindowController> controller) {
    // The old controller's window is ordered out only if it has one, and the controller is
    // dismissed in either case, before the new one is shown.
    if (const auto& old = state.currentController) {
        if (old->hasWindow()) old->orderOutWindow();
        old->dismiss();
    }
    // controller must not be null; both callers pass only a non-null controller.
    controller->showWindow();
    controller->makeWindowKeyAndOrderFront();
    windows_.activateApplication();
    InterfaceState next = state;
    next.currentController = std::move(controller);
    return next;
}

std::unique_ptr<InterfaceStore> InterfaceReducer::makeStore(InterfaceReducer& reducer, InterfaceState initial) {
    return std::make_unique<InterfaceStore>(
        [&reducer](const InterfaceAction& action, const InterfaceState& state) { return reducer.reduce(action, state); },
        std::move(initial));
}

// For example, on the people scene the people button goes back to the gallery and the places
// button shows places; no button leads to the gallery directly.
InterfaceAction toolbarAction(ToolbarButton button, UIScene activeScene) {
    auto sceneOrGallery = [activeScene](UIScene scene) {
        return InterfaceAction(InterfaceAction::updateScreen{activeScene == scene ? UIScene::gallery : scene});
    };
    switch (button) {
        case ToolbarButton::sidebar: return InterfaceAction::toggleSidebar{};
        case ToolbarButton::relationships: return sceneOrGallery(UIScene::relationships);
        case ToolbarButton::people: return sceneOrGallery(UIScene::people);
        case ToolbarButton::gedcom: return sceneOrGallery(UIScene::gedcom);
        case ToolbarButton::places: return sceneOrGallery(UIScene::places);
        case ToolbarButton::settings: return sceneOrGallery(UIScene::settings);
    }
    // Reached only for a button value outside the listed ones.
    return InterfaceAction::toggleSidebar{};
}

}  // namespace zt
