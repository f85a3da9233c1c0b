#pragma once
// Actions of the interface store, and the one-shot interface signal.
#include <optional>
#include <string>
#include <variant>

#include "AppLogic/Actions/InterfaceTypes.h"
#include "AppLogic/Actions/Payloads.h"

namespace zt {

struct GalleryInterfaceAction {
    struct blockInterface { std::optional<WorkerBlocker> blocker; };  // none lifts the block
    struct changeGridItem { int size; };
    using Case = std::variant<blockInterface, changeGridItem>;
    ZT_ACTION_CASES(GalleryInterfaceAction)
};

struct AppAction {
    struct showInFinder { FileUrl url; };
    // A web page, or a file URL opened with its default application.
    struct openUrl { std::string url; };
    struct openPreview {};
    struct closePreview {};
    using Case = std::variant<showInFinder, openUrl, openPreview, closePreview>;
    ZT_ACTION_CASES(AppAction)
};

struct InterfaceAction {
    struct updateScreen { UIScene forScene; };
    struct showViewOnTop { TopView view; };
    struct gallery { GalleryInterfaceAction action; };
    struct app { AppAction action; };
    struct displaySplashScreen {};
    struct displayMainScreen {};
    struct toggleSidebar {};
    struct closeViewOnTop {};
    using Case = std::variant<updateScreen, showViewOnTop, gallery, app, displaySplashScreen, displayMainScreen,
                              toggleSidebar, closeViewOnTop>;
    ZT_ACTION_CASES(InterfaceAction)
};

// One-shot interface events; the variable that carries them is never reset.
enum class InterfaceStatelessAction { initial, clearLoacationsSearchField };

}  // namespace zt
