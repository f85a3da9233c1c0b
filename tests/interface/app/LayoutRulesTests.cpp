// The pure rules of the windows: split thickness per scene, splash placement,
// tint and the switch's drawing.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "interface/app/SolidTint.h"
#include "interface/app/SplitLayout.h"
#include "interface/app/Windows.h"
#include "interface/controls/base/Buttons.h"
#include "tests/interface/app/QtTestApp.h"

namespace zt::ui {
namespace {

// For each scene, panelsState supplies the thickness; triadLayout turns it into left, centre and
// right limits for a width, and centerLayout turns it into top and bottom limits for a height.
TEST(SplitLayout, ScenesGiveTheirThickness) {
    struct Case {
        UIScene scene;
        double width, height;
        double leftMin, leftFraction;
        std::optional<double> leftMax;
        double rightMin, rightFraction;
        std::optional<double> rightMax;
        int rightPriority;
        double centerMin;
        int centerPriority;
        double topMin;
        std::optional<double> topMax;
        double bottomMin;
        std::optional<double> bottomMax;
    };
    // Gallery at 1600 wide: the left is fixed at 200 (fraction 200/1600 = 0.125) and the right at
    // 353 (353/1600). The bottom runs from 300 to 300, which is 0.3 of the 1000 height.
    const Case cases[] = {
        // Gallery: sidebar 200, inspector 353, centre at least 530, tagging 0.3 of the height.
        {UIScene::gallery, 1600, 1000, 200, 200.0 / 1600, 200, 353, 353.0 / 1600, 353, 250, 530, 50, 100, std::nullopt,
         300, 300},
        // Places: no top panel, the editor below, the map on the right half.
        {UIScene::places, 1600, 1000, 200, 200.0 / 1600, 200, 0, 0.5, std::nullopt, 50, 0, 200, 0, 0, 100,
         std::nullopt},
        // Editors: the whole centre, nothing below.
        {UIScene::people, 1200, 800, 200, 200.0 / 1200, 200, 353, 353.0 / 1200, 353, 250, 0, 200, 100, std::nullopt, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(uiSceneName(c.scene));
        // The state is kept in a variable because the thickness below is a reference into it.
        const auto state = panelsState(c.scene);  // holds the thickness read below
        const auto& thickness = *state->thickness;
        const TriadLayout triad = triadLayout(thickness, c.width);
        EXPECT_DOUBLE_EQ(triad.left.minimum, c.leftMin);
        EXPECT_EQ(triad.left.maximum, c.leftMax);
        EXPECT_DOUBLE_EQ(triad.left.fraction, c.leftFraction);
        EXPECT_DOUBLE_EQ(triad.right.minimum, c.rightMin);
        EXPECT_EQ(triad.right.maximum, c.rightMax);
        EXPECT_DOUBLE_EQ(triad.right.fraction, c.rightFraction);
        EXPECT_EQ(triad.right.holdingPriority, c.rightPriority);
        EXPECT_DOUBLE_EQ(triad.center.minimum, c.centerMin);
        EXPECT_EQ(triad.center.holdingPriority, c.centerPriority);
        // The centre takes whatever the sides leave. For the gallery that is 1 − 553/1600 =
        // 1047/1600.
        EXPECT_NEAR(triad.left.fraction + triad.center.fraction + triad.right.fraction, 1.0, 1e-9);
        const CenterLayout center = centerLayout(thickness, c.height);
        // Compared within 1e-3 rather than exactly, because heights such as 0.3 × 1000 can carry
        // rounding.
        EXPECT_NEAR(center.top.minimum, c.topMin, 1e-3);
        if (c.topMax) {
            ASSERT_TRUE(center.top.maximum);
            EXPECT_NEAR(*center.top.maximum, *c.topMax, 1e-3);
        } else {
            EXPECT_FALSE(center.top.maximum);
        }
        EXPECT_NEAR(center.bottom.minimum, c.bottomMin, 1e-3);
        if (c.bottomMax) {
            ASSERT_TRUE(center.bottom.maximum);
            EXPECT_NEAR(*center.bottom.maximum, *c.bottomMax, 1e-3);
        } else {
            EXPECT_FALSE(center.bottom.maximum);
        }
    }
}

TEST(SplitLayout, MissingSidesTakeTheirDefaults) {
    // Every side is unset, so all the defaults below apply.
    const Thickness none(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const TriadLayout triad = triadLayout(none, 1000);
    EXPECT_DOUBLE_EQ(triad.left.minimum, 150);
    EXPECT_FALSE(triad.left.maximum);
    // The defaults are left at least 150 with share 0.15 and right at least 200 with share 0.2.
    // That leaves 1 − 0.15 − 0.2 = 0.65 for the centre.
    EXPECT_DOUBLE_EQ(triad.left.fraction, 0.15);
    EXPECT_DOUBLE_EQ(triad.right.minimum, 200);
    EXPECT_DOUBLE_EQ(triad.right.fraction, 0.2);
    EXPECT_EQ(triad.right.holdingPriority, 250);
    EXPECT_DOUBLE_EQ(triad.center.fraction, 0.65);
    // A left share below 1 is a fraction with no limits.
    const TriadLayout shared = triadLayout(Thickness(0.25f, std::nullopt, std::nullopt, std::nullopt, std::nullopt), 1000);
    EXPECT_DOUBLE_EQ(shared.left.minimum, 0);
    EXPECT_FALSE(shared.left.maximum);
    EXPECT_DOUBLE_EQ(shared.left.fraction, 0.25);
}

// The origin is the frame's far edge minus the 900×600 splash, halved and floored. For the frame
// (0,0,1440,900) that gives (1440−900)/2 = 270 and (900−600)/2 = 150. At offset (100,50) it gives
// (1540−900)/2 = 320 and (950−600)/2 = 175. A width of 1441 gives 270.5, floored to 270, and 899
// gives −0.5, floored to −1.
TEST(SplashOrigin, HalfOfWhatTheWindowLeavesToTheFramesFarEdges) {
    struct Case {
        QRect visible;
        QPoint origin;
    };
    const Case cases[] = {
        {QRect(0, 0, 1440, 900), QPoint(270, 150)},
        // A frame that does not start at 0 moves the window by half its offset.
        {QRect(100, 50, 1440, 900), QPoint(320, 175)},
        {QRect(0, 0, 1441, 901), QPoint(270, 150)},
        // Smaller than the splash: the origin goes negative, still floored.
        {QRect(0, 0, 899, 599), QPoint(-1, -1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splashOrigin(c.visible, QSize(900, 600)), c.origin)
            << c.visible.x() << "," << c.visible.y() << " " << c.visible.width() << "x" << c.visible.height();
    }
}

TEST(SolidTint, ReplacesTheColourAndKeepsEachPixelsAlpha) {
    // One row of four pixels, with alpha 0, 64, 200 and 255, so each alpha level is checked.
    QImage source(4, 1, QImage::Format_ARGB32);
    const int alphas[] = {0, 64, 200, 255};
    for (int x = 0; x < 4; ++x) source.setPixelColor(x, 0, QColor(10 * x, 200, 30, alphas[x]));
    // Converted back to ARGB32 so that pixel values are read in a known format whatever the effect
    // returns.
    const QImage tinted = SolidTintEffect::tinted(source, QColor(255, 128, 0)).convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < 4; ++x) {
        const QColor pixel = tinted.pixelColor(x, 0);
        EXPECT_EQ(pixel.alpha(), alphas[x]) << x;
        if (alphas[x] == 255) {
            // The RGB is checked exactly only on the opaque pixel. Partly transparent pixels get a
            // tolerance of 2 on red, and fully transparent ones are not checked for colour.
            EXPECT_EQ(pixel.rgb(), QColor(255, 128, 0).rgb());
        }
        if (alphas[x] > 0) {
            EXPECT_NEAR(pixel.red(), 255, 2) << x;
        }
    }
}

TEST(SolidTint, AColourWithoutRgbFormRemovesTheTint) {
    // Widgets need a QApplication, so the shared one is made before the QWidget.
    test::qtTestApp();
    QWidget widget;
    applySolidTint(&widget, Qt::red);
    ASSERT_NE(dynamic_cast<SolidTintEffect*>(widget.graphicsEffect()), nullptr);
    // A default QColor is invalid, so this call clears the effect instead of setting a new one.
    applySolidTint(&widget, QColor());
    EXPECT_EQ(widget.graphicsEffect(), nullptr);
}

TEST(SwitchGeometry, KnobSitsInsideTheTrackOnEitherSide) {
    struct Case {
        QSizeF frame;
        qreal lineWidth;
        bool selected;
        QRectF knob;
    };
    const Case cases[] = {
        {QSizeF(40, 20), 2, false, QRectF(6, 6, 8, 8)},
        {QSizeF(40, 20), 2, true, QRectF(26, 6, 8, 8)},
        {QSizeF(60, 30), 1, true, QRectF(33, 3, 24, 24)},
    };
    for (const Case& c : cases) {
        const SwitchGeometry g = switchGeometry(c.frame, c.lineWidth, c.selected);
        EXPECT_EQ(g.knob, c.knob);
        EXPECT_EQ(g.track, QRectF(c.lineWidth, c.lineWidth, c.frame.width() - 2 * c.lineWidth,
                                  c.frame.height() - 2 * c.lineWidth));
        EXPECT_DOUBLE_EQ(g.radius, c.frame.height() / 2);
    }
}

}  // namespace
}  // namespace zt::ui
