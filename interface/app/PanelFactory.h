#pragma once
// Makes the main window's panels. Each `Panel` case has one maker, found by the
// case's scene identifier; a case without a maker gets a named placeholder, so
// the window always has a widget to show.
#include <functional>
#include <map>
#include <string>
#include <type_traits>

#include <QWidget>

#include "AppLogic/Actions/InterfaceTypes.h"
#include "AppLogic/Interface/InterfaceState.h"
#include "interface/app/PanelEnvironment.h"

namespace zt::ui {

// The scene identifier of a panel: its case name; the four list editors share
// "textEditor".
const char* sceneIdentifier(Panel panel);
// Whether the panel is one of the four list editors.
bool isListEditor(Panel panel);

// Makes a new panel widget. The `Panel` case is passed on, so the text editor
// maker can attach the logic of the editor asked for.
using PanelMaker = std::function<QWidget*(Panel panel, PanelEnvironment& env, QWidget* parent)>;

// The full-screen map laid over the window. `didClose` hands back the chosen
// place (may be null) and its name once the user closes the map.
using FullScreenMapDidClose = std::function<void(LocatedPlaceRef place, const std::string& placeName)>;
using FullScreenMapMaker = std::function<QWidget*(const TopView::mapView& view, PanelEnvironment& env,
                                                  QWidget* parent, FullScreenMapDidClose didClose)>;

class PreviewWindow;
// Fills the preview window: sets its content and what reloads it.
using PreviewContentMaker = std::function<void(PreviewWindow& window, PanelEnvironment& env)>;

class PanelFactory {
public:
    explicit PanelFactory(PanelEnvironment& env) : env_(env) {}

    // Registers the maker of a scene identifier (a later one replaces it).
    void add(const std::string& identifier, PanelMaker maker);
    // Registers a panel class made as `new T(env, parent)` or, for the text
    // editor, `new T(panel, env, parent)`.
    template <class T>
    void add(Panel panel) {
        add(sceneIdentifier(panel), [](Panel p, PanelEnvironment& env, QWidget* parent) -> QWidget* {
            if constexpr (std::is_constructible_v<T, Panel, PanelEnvironment&, QWidget*>) {
                return new T(p, env, parent);
            } else {
                static_assert(std::is_constructible_v<T, PanelEnvironment&, QWidget*>,
                              "a panel is made from (PanelEnvironment&, QWidget*) or (Panel, PanelEnvironment&, QWidget*)");
                (void)p;
                return new T(env, parent);
            }
        });
    }
    // Keeps the named placeholder for this panel (until its panel exists).
    void placeholder(Panel panel);
    bool hasMaker(Panel panel) const { return makers_.count(sceneIdentifier(panel)) != 0; }

    void setFullScreenMapMaker(FullScreenMapMaker maker) { fullScreenMap_ = std::move(maker); }
    void setPreviewContentMaker(PreviewContentMaker maker) { previewContent_ = std::move(maker); }
    // The strip of scene buttons above the main window's panes.
    using ToolbarMaker = std::function<QWidget*(PanelEnvironment& env, QWidget* parent)>;
    void setToolbarMaker(ToolbarMaker maker) { toolbar_ = std::move(maker); }
    // The toolbar's widget; none without a registered maker.
    QWidget* makeToolbar(QWidget* parent) { return toolbar_ ? toolbar_(env_, parent) : nullptr; }

    // A new widget for the panel, never null; its objectName is the scene
    // identifier and its "panelCase" property the case name.
    QWidget* makePanel(Panel panel, QWidget* parent = nullptr);
    // The full-screen map (a placeholder with a close button until one is registered).
    QWidget* makeFullScreenMap(const TopView::mapView& view, QWidget* parent, FullScreenMapDidClose didClose);
    // The preview window, filled by its registered maker (empty without one).
    PreviewWindow* makePreviewWindow();

    PanelEnvironment& environment() { return env_; }

private:
    PanelEnvironment& env_;
    std::map<std::string, PanelMaker> makers_;
    FullScreenMapMaker fullScreenMap_;
    PreviewContentMaker previewContent_;
    ToolbarMaker toolbar_;
};

// A plain widget named after the panel, for panels not built yet.
QWidget* makePlaceholderPanel(Panel panel, QWidget* parent);

// Registers every panel of the program (interface/app/PanelRegistry.cpp).
void registerPanels(PanelFactory& factory);

}  // namespace zt::ui
