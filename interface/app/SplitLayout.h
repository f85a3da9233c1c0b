#pragma once
// How thick each item of the main window's splits is, from a scene's
// Thickness: left/right in points above 1 or as a share of the width, the
// centre's top and bottom as shares of the height.
#include <optional>

#include "AppLogic/Interface/InterfaceState.h"

namespace zt::ui {

struct SplitItemLimits {
    double minimum = 0;
    std::optional<double> maximum;  // none: unlimited
    double fraction = 0;            // preferred share of the split
    int holdingPriority = 250;      // lower gives way first when the window grows
};

struct TriadLayout {
    SplitItemLimits left, center, right;
};
TriadLayout triadLayout(const Thickness& thickness, double width);

struct CenterLayout {
    SplitItemLimits top, bottom;
};
CenterLayout centerLayout(const Thickness& thickness, double height);

// The splitter stretch factor for a holding priority.
int stretchForPriority(int holdingPriority);

}  // namespace zt::ui
