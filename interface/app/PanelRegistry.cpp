// Every panel of the main window, one block per panel. To plug a panel in:
// include its header in its block and replace `placeholder` by `add<Class>`.
// Its library goes into ZT_PANEL_LIBRARIES in interface/app/CMakeLists.txt.
#include "interface/app/PanelFactory.h"

namespace zt::ui {
namespace {

// ---- gallery: GalleryPanel (interface/panels/gallery) ----
void registerGallery(PanelFactory& f) { f.placeholder(Panel::gallery); }

// ---- imageInspector: InspectorPanel (interface/panels/inspector) ----
void registerInspector(PanelFactory& f) { f.placeholder(Panel::imageInspector); }

// ---- folders: FoldersPanel (interface/panels/folders) ----
void registerFolders(PanelFactory& f) { f.placeholder(Panel::folders); }

// ---- settings: SettingsPanel (interface/panels/settings) ----
void registerSettings(PanelFactory& f) { f.placeholder(Panel::settings); }

// ---- textEditor (places, people, relationships, GEDCOM): TextEditorPanel (interface/panels/texteditor) ----
void registerTextEditor(PanelFactory& f) { f.placeholder(Panel::textEditor); }

// ---- languageTagging: LanguageTaggingPanel (interface/panels/languagetagging) ----
void registerLanguageTagging(PanelFactory& f) { f.placeholder(Panel::languageTagging); }

// ---- map: MapPanel (interface/panels/map) ----
void registerMap(PanelFactory& f) { f.placeholder(Panel::map); }

// ---- locationSearch: LocationSearchPanel (interface/panels/map) ----
void registerLocationSearch(PanelFactory& f) { f.placeholder(Panel::locationSearch); }

// ---- full-screen map over the window (interface/panels/map): f.setFullScreenMapMaker(...) ----
void registerFullScreenMap(PanelFactory&) {}

}  // namespace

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
