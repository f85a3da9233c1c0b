/*
 * Turns a scene's Thickness into split-item limits for the three columns and for the centre's top
 * and bottom. Null sides fall back to defaults. Each side's value above or below a threshold picks
 * points (fixed minimum and maximum) or a share. The centre gets whatever share is left, and
 * `stretchForPriority` maps holding priorities to splitter stretch factors.
 */
#include "interface/app/SplitLayout.h"

namespace zt::ui {

TriadLayout triadLayout(const Thickness& t, double width) {
    TriadLayout layout;
    // A zero or negative width is treated as 1 so the divisions below stay defined; point sizes
    // then give shares far above 1.
    const double w = width > 0 ? width : 1;
    double leftShare = 0;
    if (!t.left) {
        layout.left.minimum = 150;
        leftShare = 150 / w;
    } else if (*t.left > 1) {
        layout.left.minimum = *t.left;
        layout.left.maximum = *t.left;
        leftShare = *t.left / w;
    } else {
        // A left value of 1 or less is a share of the width, with no minimum or maximum.
        leftShare = *t.left;
    }
    layout.left.fraction = leftShare;
    layout.left.holdingPriority = 250;

    double rightShare = 0;
    if (!t.right) {
        layout.right.minimum = 200;
        layout.right.holdingPriority = 250;
        rightShare = 200 / w;
    } else if (*t.right < 1) {
        rightShare = *t.right;
        layout.right.holdingPriority = 50;
    } else {
        layout.right.minimum = *t.right;
        layout.right.maximum = *t.right;
        rightShare = *t.right / w;
    }
    layout.right.fraction = rightShare;

    // The centre takes the remainder, which goes negative when the sides together exceed the
    // width.
    layout.center.fraction = 1 - leftShare - rightShare;
    if (!t.center) {
        layout.center.holdingPriority = 200;
    } else {
        layout.center.minimum = *t.center;
        layout.center.holdingPriority = 50;
    }
    return layout;
}

CenterLayout centerLayout(const Thickness& t, double height) {
    auto item = [height](std::optional<float> share) {
        SplitItemLimits limits;
        if (!share) {
            limits.minimum = 100;
        } else {
            // A share fixes the item: at height 600, a share of 0.25 gives minimum and maximum
            // 150.
            limits.minimum = *share * height;
            limits.maximum = *share * height;
        }
        return limits;
    };
    CenterLayout layout{item(t.centerTop), item(t.centerBottom)};
    return layout;
}

int stretchForPriority(int holdingPriority) {
    // Priority 50 or less gives 2, 51 to 249 gives 1, and 250 or more gives 0. So the defaults
    // are: a right share gets 2, a default centre (200) gets 1, and the left (250) gets 0.
    if (holdingPriority <= 50) return 2;
    if (holdingPriority < 250) return 1;
    return 0;
}

}  // namespace zt::ui
