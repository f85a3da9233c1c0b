#pragma once
// The interface values that actions name: scenes of the main window, the view
// laid over it and the text shown while a worker blocks the gallery.
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "AppLogic/Actions/Payloads.h"

namespace zt {

enum class UIScene { gallery, people, gedcom, relationships, places, settings };
const char* uiSceneName(UIScene scene);

// The view shown on top of the scene.
struct TopView {
    // The full-screen map, with an optional place to show.
    struct mapView {
        LocatedPlaceRef place;  // may be null
    };
    using Case = std::variant<mapView>;
    Case value;

    TopView(mapView c) : value(std::move(c)) {}
};

struct WorkerBlocker {
    std::string info;
};

}  // namespace zt
