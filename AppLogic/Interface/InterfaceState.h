#pragma once
// The interface store's state: which window controller is on screen, what the
// main window shows and the gallery's grid. Parts are immutable and replaced
// as a whole; an unchanged part keeps its object.
#include <memory>
#include <optional>
#include <string>

#include "AppLogic/Actions/InterfaceTypes.h"
#include "AppLogic/Interface/WindowPorts.h"

namespace zt {

class WindowInterface {
public:
    WindowInterface(UIScene activeScene, bool sidebarHidden, std::optional<TopView> viewOnTop)
        : activeScene(activeScene), sidebarHidden(sidebarHidden), viewOnTop(std::move(viewOnTop)) {}
    const UIScene activeScene;
    const bool sidebarHidden;
    const std::optional<TopView> viewOnTop;  // none: nothing laid over the window
};

class FoldersInterface {
public:
    explicit FoldersInterface(bool folded) : folded(folded) {}
    const bool folded;
};

class GalleryInterface {
public:
    GalleryInterface(int gridItemSize, std::optional<WorkerBlocker> blockedByWorker)
        : gridItemSize(gridItemSize), blockedByWorker(std::move(blockedByWorker)) {}
    const int gridItemSize;
    const std::optional<WorkerBlocker> blockedByWorker;  // none: the gallery is usable
};

struct InterfaceState {
    std::shared_ptr<WindowController> currentController;
    std::shared_ptr<const WindowInterface> mainWindow;
    std::shared_ptr<const FoldersInterface> folders;
    std::shared_ptr<const GalleryInterface> gallery;
};

// The state before any window is shown: a plain controller without a window,
// the gallery scene with the sidebar shown, the default grid size.
InterfaceState initialInterfaceState();

struct UIState {
    UIScene activeScene;
    bool sidebarHidden;
    // "<UIState: gallery sidebar shown>"
    std::string description() const;
};

enum class Panel {
    none,
    locationSearch,
    imageInspector,
    folders,
    map,
    settings,
    languageTagging,
    gallery,
    textEditor,
    placesEditor,
    peopleEditor,
    relationshipsEditor,
    gedcomEditor
};
// The case name, which is also the panel's identifier in the panel factory.
const char* panelName(Panel panel);

class Thickness {
public:
    Thickness(std::optional<float> left, std::optional<float> center, std::optional<float> centerTop,
              std::optional<float> centerBottom, std::optional<float> right)
        : left(left), center(center), centerTop(centerTop), centerBottom(centerBottom), right(right) {}
    const std::optional<float> left;
    const std::optional<float> center;
    const std::optional<float> centerTop;
    const std::optional<float> centerBottom;
    const std::optional<float> right;
};

class PanelsState {
public:
    PanelsState(Panel left, Panel centerTop, Panel centerBottom, Panel right, std::shared_ptr<const Thickness> thickness)
        : left(left), centerTop(centerTop), centerBottom(centerBottom), right(right), thickness(std::move(thickness)) {}
    const Panel left;
    const Panel centerTop;
    const Panel centerBottom;
    const Panel right;
    const std::shared_ptr<const Thickness> thickness;
    // "<PanelsState: left: folders, centerTop: gallery, centerBottom: languageTagging, right: imageInspector>"
    std::string description() const;
};

// The panels a scene shows; a new object at each call.
std::shared_ptr<const PanelsState> panelsState(UIScene scene);

}  // namespace zt
