/*
 * Builds the interface's starting state, the fixed panel layout of each scene, and the text forms
 * of the window and panel states. The start shows the gallery scene with the sidebar shown, no
 * view on top, the default grid size and no blocker. panelsState makes new objects on every call.
 * Each layout puts the folders panel on the left and differs in its centre panels, its right panel
 * and its thickness values.
 */
#include "AppLogic/Interface/InterfaceState.h"

#include "AppLogic/Actions/InterfaceTypes.h"
#include "AppLogic/Settings/Settings.h"

namespace zt {

InterfaceState initialInterfaceState() {
    InterfaceState state;
    // The start holds a plain controller, so the first controller swap in the interface reducer
    // has one to dismiss.
    state.currentController = std::make_shared<PlainWindowController>();
    state.mainWindow = std::make_shared<const WindowInterface>(UIScene::gallery, false, std::nullopt);
    state.folders = std::make_shared<const FoldersInterface>(false);
    state.gallery =
        std::make_shared<const GalleryInterface>(Settings::GallerySettings::defaultGridItemSize, std::nullopt);
    return state;
}

std::string UIState::description() const {
    return std::string("<UIState: ") + uiSceneName(activeScene) + " " +
           (sidebarHidden ? "sidebar hidden" : "sidebar shown") + ">";
}

const char* panelName(Panel panel) {
    switch (panel) {
        case Panel::none: return "none";
        case Panel::locationSearch: return "locationSearch";
        case Panel::imageInspector: return "imageInspector";
        case Panel::folders: return "folders";
        case Panel::map: return "map";
        case Panel::settings: return "settings";
        case Panel::languageTagging: return "languageTagging";
        case Panel::gallery: return "gallery";
        case Panel::textEditor: return "textEditor";
        case Panel::placesEditor: return "placesEditor";
        case Panel::peopleEditor: return "peopleEditor";
        case Panel::relationshipsEditor: return "relationshipsEditor";
        case Panel::gedcomEditor: return "gedcomEditor";
    }
    // Empty for a value outside the listed panels.
    return "";
}

std::string PanelsState::description() const {
    return std::string("<PanelsState: left: ") + panelName(left) + ", centerTop: " + panelName(centerTop) +
           ", centerBottom: " + panelName(centerBottom) + ", right: " + panelName(right) + ">";
}

std::shared_ptr<const PanelsState> panelsState(UIScene scene) {
    using std::nullopt;
    auto make = [](Panel centerTop, Panel centerBottom, Panel right, std::shared_ptr<const Thickness> thickness) {
        return std::make_shared<const PanelsState>(Panel::folders, centerTop, centerBottom, right, std::move(thickness));
    };
    // An editor over the whole centre, the inspector on the right.
    auto editor = [&](Panel centerTop) {
        return make(centerTop, Panel::none, Panel::imageInspector,
                    std::make_shared<const Thickness>(200.0f, nullopt, nullopt, 0.0f, 353.0f));
    };
    switch (scene) {
        case UIScene::gallery:
            return make(Panel::gallery, Panel::languageTagging, Panel::imageInspector,
                        std::make_shared<const Thickness>(200.0f, 530.0f, nullopt, 0.3f, 353.0f));
        case UIScene::people: return editor(Panel::peopleEditor);
        case UIScene::gedcom: return editor(Panel::gedcomEditor);
        case UIScene::relationships: return editor(Panel::relationshipsEditor);
        // Only places leaves the top centre empty and shows the map on the right instead of the
        // inspector.
        case UIScene::places:
            return make(Panel::none, Panel::placesEditor, Panel::map,
                        std::make_shared<const Thickness>(200.0f, nullopt, 0.0f, nullopt, 0.5f));
        case UIScene::settings: return editor(Panel::settings);
    }
    // Reached only for a scene value outside the listed ones: an editor layout with no centre
    // panel.
    return editor(Panel::none);
}

}  // namespace zt
