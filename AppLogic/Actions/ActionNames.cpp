/*
 * Maps each UI scene and toolbar button to the case name that the printer appends to its qualified
 * type name, so UIScene::places ends up as ZarvoTag.UIScene.places.
 */
#include "AppLogic/Actions/InterfaceTypes.h"
#include "AppLogic/Actions/UserAction.h"

namespace zt {

const char* uiSceneName(UIScene scene) {
    switch (scene) {
        case UIScene::gallery: return "gallery";
        case UIScene::people: return "people";
        case UIScene::gedcom: return "gedcom";
        case UIScene::relationships: return "relationships";
        case UIScene::places: return "places";
        case UIScene::settings: return "settings";
    }
    // Reached only by a value outside the listed enumerators, because every case above returns.
    return "";
}

const char* toolbarButtonName(ToolbarButton button) {
    switch (button) {
        case ToolbarButton::sidebar: return "sidebar";
        case ToolbarButton::relationships: return "relationships";
        case ToolbarButton::people: return "people";
        case ToolbarButton::gedcom: return "gedcom";
        case ToolbarButton::places: return "places";
        case ToolbarButton::settings: return "settings";
    }
    return "";
}

}  // namespace zt
