// Every panel of the main window, one block per panel. To plug a panel in,
// edit only its own block: include its header and replace `placeholder` by
// `f.add<Class>(Panel::case)` (or `f.add("identifier", maker)`). Its library
// goes on its line of ZT_PANEL_LIBRARIES in interface/app/CMakeLists.txt.
#include "interface/app/PanelFactory.h"

// ---- gallery: GalleryPanel (interface/panels/gallery) ----
namespace zt::ui {
static void registerGallery(PanelFactory& f) { f.placeholder(Panel::gallery); }
}  // namespace zt::ui

// ---- imageInspector: InspectorPanel (interface/panels/inspector) ----
#include "interface/panels/inspector/InspectorPanel.h"
namespace zt::ui {
static void registerInspector(PanelFactory& f) { f.add<InspectorPanel>(Panel::imageInspector); }
}  // namespace zt::ui

// ---- folders: FoldersPanel (interface/panels/folders) ----
namespace zt::ui {
static void registerFolders(PanelFactory& f) { f.placeholder(Panel::folders); }
}  // namespace zt::ui

// ---- settings: SettingsPanel (interface/panels/settings) ----
namespace zt::ui {
static void registerSettings(PanelFactory& f) { f.placeholder(Panel::settings); }
}  // namespace zt::ui

// ---- textEditor and the four list editors: TextEditorPanel (interface/panels/texteditor) ----
#include "interface/panels/texteditor/TextEditorPanel.h"
namespace zt::ui {
static void registerTextEditor(PanelFactory& f) { f.add(sceneIdentifier(Panel::textEditor), makeTextEditorPanel); }
}  // namespace zt::ui

// ---- languageTagging: LanguageTaggingPanel (interface/panels/languagetagging) ----
#include "interface/panels/languagetagging/LanguageTaggingPanel.h"
namespace zt::ui {
static void registerLanguageTagging(PanelFactory& f) { f.add<LanguageTaggingPanel>(Panel::languageTagging); }
}  // namespace zt::ui

// ---- map: MapPanel (interface/panels/map) ----
namespace zt::ui {
static void registerMap(PanelFactory& f) { f.placeholder(Panel::map); }
}  // namespace zt::ui

// ---- locationSearch: LocationSearchPanel (interface/panels/map) ----
namespace zt::ui {
static void registerLocationSearch(PanelFactory& f) { f.placeholder(Panel::locationSearch); }
}  // namespace zt::ui

// ---- the full-screen map over the window (interface/panels/map): f.setFullScreenMapMaker(...) ----
namespace zt::ui {
static void registerFullScreenMap(PanelFactory&) {}
}  // namespace zt::ui

namespace zt::ui {

void registerPanels(PanelFactory& factory) {
    registerGallery(factory);
    registerInspector(factory);
    registerFolders(factory);
    registerSettings(factory);
    registerTextEditor(factory);
    registerLanguageTagging(factory);
    registerMap(factory);
    registerLocationSearch(factory);
    registerFullScreenMap(factory);
}

}  // namespace zt::ui
