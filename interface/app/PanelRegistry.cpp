// Every panel of the main window, one block per panel. To plug a panel in,
// edit only its own block: include its header and replace `placeholder` by
// `f.add<Class>(Panel::case)` (or `f.add("identifier", maker)`). Its library
// goes on its line of ZT_PANEL_LIBRARIES in interface/app/CMakeLists.txt.
#include "interface/app/PanelFactory.h"

// ---- gallery: GalleryPanel (interface/panels/gallery); also the preview window's
// content: f.setPreviewContentMaker(...) ----
#include <QPointer>

#include "interface/app/Windows.h"
#include "interface/panels/gallery/GalleryPanel.h"
#include "interface/panels/gallery/PreviewView.h"
namespace zt::ui {
static void registerGallery(PanelFactory& f) {
    f.add<GalleryPanel>(Panel::gallery);
    f.setPreviewContentMaker([](PreviewWindow& window, PanelEnvironment&) {
        auto* view = new PreviewView();
        window.setContent(view);
        window.reload = [view = QPointer<PreviewView>(view)] {
            if (view) view->reloadData();
        };
    });
}
}  // namespace zt::ui

// ---- imageInspector: InspectorPanel (interface/panels/inspector) ----
#include "interface/panels/inspector/InspectorPanel.h"
namespace zt::ui {
static void registerInspector(PanelFactory& f) { f.add<InspectorPanel>(Panel::imageInspector); }
}  // namespace zt::ui

// ---- folders: FoldersPanel (interface/panels/folders) ----
#include "interface/panels/folders/FoldersPanel.h"
namespace zt::ui {
static void registerFolders(PanelFactory& f) { f.add<FoldersPanel>(Panel::folders); }
}  // namespace zt::ui

// ---- settings: SettingsPanel (interface/panels/settings) ----
#include "interface/panels/settings/SettingsPanel.h"
namespace zt::ui {
static void registerSettings(PanelFactory& f) { f.add<SettingsPanel>(Panel::settings); }
}  // namespace zt::ui

// ---- toolbar: ToolbarPanel (interface/panels/toolbar) ----
#include "interface/panels/toolbar/ToolbarPanel.h"
namespace zt::ui {
static void registerToolbar(PanelFactory& f) {
    f.setToolbarMaker([](PanelEnvironment& env, QWidget* parent) { return new ToolbarPanel(env, parent); });
}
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
#include "interface/panels/map/MapPanel.h"
namespace zt::ui {
static void registerMap(PanelFactory& f) { f.add<MapPanel>(Panel::map); }
}  // namespace zt::ui

// ---- locationSearch: LocationSearchPanel (interface/panels/map) ----
#include "interface/panels/map/LocationSearchPanels.h"
namespace zt::ui {
static void registerLocationSearch(PanelFactory& f) { f.add<LocationSearchPanel>(Panel::locationSearch); }
}  // namespace zt::ui

// ---- the full-screen map over the window (interface/panels/map): f.setFullScreenMapMaker(...) ----
#include "interface/panels/map/FullScreenMapView.h"
namespace zt::ui {
static void registerFullScreenMap(PanelFactory& f) { f.setFullScreenMapMaker(makeFullScreenMap); }
}  // namespace zt::ui

namespace zt::ui {

void registerPanels(PanelFactory& factory) {
    registerGallery(factory);
    registerInspector(factory);
    registerFolders(factory);
    registerSettings(factory);
    registerToolbar(factory);
    registerTextEditor(factory);
    registerLanguageTagging(factory);
    registerMap(factory);
    registerLocationSearch(factory);
    registerFullScreenMap(factory);
}

}  // namespace zt::ui
