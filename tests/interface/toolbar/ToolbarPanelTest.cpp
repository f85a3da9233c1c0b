/*
 * Checks that the toolbar panel mirrors the main window's scene and sidebar state from the
 * interface store, and that each click sends one toolbar action to the store followed by a named
 * event. The PanelRecorder harness supplies the panel's environment, pushes states with
 * showInterface and logs everything the panel sends, so each test reads the panel's buttons or the
 * log after one step.
 */
#include "interface/panels/toolbar/ToolbarPanel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QToolButton>

#include "tests/interface/folders/PanelRecorder.h"

namespace zt::ui {
namespace {

using testing::PanelRecorder;

// Starts from the initial state and replaces only the main window, so each case differs from the
// last in scene and sidebar alone.
InterfaceState withWindow(UIScene scene, bool sidebarHidden) {
    InterfaceState state = initialInterfaceState();
    state.mainWindow = std::make_shared<const WindowInterface>(scene, sidebarHidden, std::nullopt);
    return state;
}

// Which buttons are on, as "relationships people tree places settings | sidebar".
std::string onButtons(const ToolbarPanel& panel) {
    std::string out;
    // One digit per button in the order buttons() returns, then the sidebar button, which is
    // checked while the sidebar is shown; the gallery with the sidebar hidden gives "00000|0".
    for (auto* button : panel.buttons()) out += button->isChecked() ? "1" : "0";
    return out + "|" + (panel.button(ToolbarButton::sidebar)->isChecked() ? "1" : "0");
}

TEST(ToolbarPanel, ShowsTheActiveSceneAndTheSidebar) {
    PanelRecorder harness;
    ToolbarPanel panel(harness.environment);
    EXPECT_EQ(onButtons(panel), "00000|1") << "the gallery with the sidebar shown";

    struct Case {
        UIScene scene;
        bool sidebarHidden;
        const char* expected;
    };
    const Case cases[] = {
        {UIScene::relationships, false, "10000|1"}, {UIScene::people, false, "01000|1"},
        {UIScene::gedcom, false, "00100|1"},        {UIScene::places, false, "00010|1"},
        {UIScene::settings, false, "00001|1"},      {UIScene::settings, true, "00001|0"},
        {UIScene::gallery, true, "00000|0"},
    };
    for (const auto& c : cases) {
        harness.showInterface(withWindow(c.scene, c.sidebarHidden));
        EXPECT_EQ(onButtons(panel), c.expected) << uiSceneName(c.scene) << " hidden " << c.sidebarHidden;
    }

    // The same window state again redraws nothing.
    panel.button(ToolbarButton::people)->setChecked(true);
    // People was checked by hand, and this state differs only in the gallery, so the result proves
    // the panel skipped redrawing: people stays on and the sidebar keeps the hidden state of the
    // last case.
    InterfaceState same = harness.interfaceStore.state();
    same.gallery = std::make_shared<const GalleryInterface>(300, std::nullopt);
    harness.showInterface(same);
    EXPECT_EQ(onButtons(panel), "01000|0");
}

TEST(ToolbarPanel, EachButtonAsksForItsSceneThenReportsTheClick) {
    PanelRecorder harness;
    ToolbarPanel panel(harness.environment);
    const struct {
        ToolbarButton button;
        const char* name;
        const char* event;
    } cases[] = {
        {ToolbarButton::relationships, "relationships", "ToolBar-ClickedRelationshipManager"},
        {ToolbarButton::people, "people", "ToolBar-ClickedPeopleButton"},
        {ToolbarButton::gedcom, "gedcom", "ToolBar-ClickedGedcom"},
        {ToolbarButton::places, "places", "ToolBar-ClickedPlaces"},
        {ToolbarButton::settings, "settings", "ToolBar-ClickedSettings"},
        {ToolbarButton::sidebar, "sidebar", "ToolBar-ClickedHideSideBar"},
    };
    for (const auto& c : cases) {
        // Clearing before each click leaves only that click's two lines in the log: the store
        // action first, then the event.
        harness.clear();
        panel.button(c.button)->click();
        EXPECT_EQ(harness.log, (std::vector<std::string>{
                                   std::string("perform toolbar(ZarvoTag.ToolbarUserAction.clicked(button: "
                                               "ZarvoTag.ToolbarButton.") + c.name + "))",
                                   std::string("event ") + c.event}));
        // Until the store answers, the buttons show the state they were given.
        EXPECT_EQ(onButtons(panel), "00000|1") << c.name;
    }
}

}  // namespace
}  // namespace zt::ui
