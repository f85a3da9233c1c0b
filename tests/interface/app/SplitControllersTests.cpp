// The panel factory and the split controllers following the interface store.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSplitter>

#include "interface/app/PanelFactory.h"
#include "interface/app/SplitControllers.h"
#include "interface/app/Windows.h"
#include "interface/panels/texteditor/EditorLogics.h"
#include "interface/panels/texteditor/TextEditorPanel.h"
#include "tests/interface/app/QtTestApp.h"
#include "tests/interface/app/TestEnvironment.h"

namespace zt::ui {
namespace {

// Every Panel value, none included, so the factory is tried on each case.
const Panel kAllPanels[] = {Panel::none,     Panel::locationSearch,  Panel::imageInspector, Panel::folders,
                            Panel::map,      Panel::settings,        Panel::languageTagging, Panel::gallery,
                            Panel::textEditor, Panel::placesEditor,  Panel::peopleEditor,   Panel::relationshipsEditor,
                            Panel::gedcomEditor};

class SplitTest : public ::testing::Test {
protected:
    // The shared QApplication is made before any widget a test creates.
    void SetUp() override { test::qtTestApp(); }
    // Declared before test so that it already exists when TestEnvironment builds its reducer from
    // it.
    zt::test::NoWindows windows;
    test::TestEnvironment test{windows};
};

TEST_F(SplitTest, FactoryMakesANewNamedWidgetForEveryPanel) {
    PanelFactory factory(test.env);
    registerPanels(factory);
    for (Panel panel : kAllPanels) {
        SCOPED_TRACE(panelName(panel));
        // Two calls per panel must give two distinct widgets, so the factory never hands out a
        // cached one.
        std::unique_ptr<QWidget> first(factory.makePanel(panel));
        std::unique_ptr<QWidget> second(factory.makePanel(panel));
        ASSERT_TRUE(first && second);
        EXPECT_NE(first.get(), second.get());
        // The list editors share the object name "textEditor", while the panelCase property still
        // holds the exact panel name.
        EXPECT_EQ(first->objectName().toStdString(), isListEditor(panel) ? "textEditor" : panelName(panel));
        EXPECT_EQ(first->property("panelCase").toString().toStdString(), panelName(panel));
    }
}

TEST_F(SplitTest, TheProgramsEditorsCarryTheLogicOfTheirCase) {
    PanelFactory factory(test.env);
    registerPanels(factory);
    std::vector<std::unique_ptr<QWidget>> made;
    // The widgets are kept in made, so the logic pointers returned stay valid until the test ends.
    auto logicOf = [&](Panel panel) -> TextEditorLogic* {
        made.emplace_back(factory.makePanel(panel));
        auto* editor = dynamic_cast<TextEditorPanel*>(made.back().get());
        return editor ? editor->logic() : nullptr;
    };
    EXPECT_NE(dynamic_cast<PlacesEditorLogic*>(logicOf(Panel::placesEditor)), nullptr);
    EXPECT_NE(dynamic_cast<PeopleEditorLogic*>(logicOf(Panel::peopleEditor)), nullptr);
    EXPECT_NE(dynamic_cast<RelationshipsEditorLogic*>(logicOf(Panel::relationshipsEditor)), nullptr);
    EXPECT_NE(dynamic_cast<GedcomEditorLogic*>(logicOf(Panel::gedcomEditor)), nullptr);
}

// A stand-in text editor that keeps the editor it was made for.
class FakeTextEditor final : public QWidget {
public:
    // Keeps the panel it was built for, so the test can see which editor case the factory passed.
    FakeTextEditor(Panel panel, PanelEnvironment&, QWidget* parent) : QWidget(parent), logic(panel) {}
    Panel logic;
};

class FakeGallery final : public QWidget {
public:
    // Keeps the environment pointer, so the test can check the factory passes its own environment.
    FakeGallery(PanelEnvironment& env, QWidget* parent) : QWidget(parent), env(&env) {}
    PanelEnvironment* env;
};

TEST_F(SplitTest, TheFourEditorsShareOneSceneWithTheirOwnLogic) {
    PanelFactory factory(test.env);
    // Only the textEditor maker is registered, yet all four editor panels are built with it, each
    // receiving its own Panel value.
    factory.add<FakeTextEditor>(Panel::textEditor);
    factory.add<FakeGallery>(Panel::gallery);
    for (Panel panel : {Panel::placesEditor, Panel::peopleEditor, Panel::relationshipsEditor, Panel::gedcomEditor}) {
        std::unique_ptr<QWidget> widget(factory.makePanel(panel));
        auto* editor = dynamic_cast<FakeTextEditor*>(widget.get());
        ASSERT_NE(editor, nullptr) << panelName(panel);
        EXPECT_EQ(editor->logic, panel);
        EXPECT_EQ(editor->objectName(), "textEditor");
    }
    std::unique_ptr<QWidget> gallery(factory.makePanel(Panel::gallery));
    ASSERT_NE(dynamic_cast<FakeGallery*>(gallery.get()), nullptr);
    EXPECT_EQ(dynamic_cast<FakeGallery*>(gallery.get())->env, &test.env);
    // Replaces the gallery maker, so the next gallery is a plain widget that keeps only the object
    // name "gallery".
    factory.placeholder(Panel::gallery);
    std::unique_ptr<QWidget> placeholder(factory.makePanel(Panel::gallery));
    EXPECT_EQ(dynamic_cast<FakeGallery*>(placeholder.get()), nullptr);
    EXPECT_EQ(placeholder->objectName(), "gallery");
}

TEST_F(SplitTest, ThePreviewWindowIsFilledByItsRegisteredMaker) {
    PanelFactory factory(test.env);
    // With no content maker set, the window is made empty rather than failing.
    std::unique_ptr<PreviewWindow> empty(factory.makePreviewWindow());
    EXPECT_EQ(empty->content(), nullptr);
    int reloads = 0;
    factory.setPreviewContentMaker([&](PreviewWindow& window, PanelEnvironment& env) {
        EXPECT_EQ(&env, &test.env);
        window.setContent(new QLabel("picture"));
        // The maker may also set reload; the single call below must reach it.
        window.reload = [&] { ++reloads; };
    });
    std::unique_ptr<PreviewWindow> filled(factory.makePreviewWindow());
    ASSERT_NE(qobject_cast<QLabel*>(filled->content()), nullptr);
    filled->reload();
    EXPECT_EQ(reloads, 1);
}

TEST_F(SplitTest, ScenesReplaceOnlyThePanelsThatChange) {
    PanelFactory factory(test.env);
    ContentTriadSplitController triad(factory);
    triad.resize(1600, 1000);
    triad.show();
    // Nothing exists before the queue drains, because panels are built by work posted to the main
    // queue.
    EXPECT_FALSE(triad.leftPanel()) << "panels are made on the main queue";
    test.queue.drain();
    ASSERT_EQ(triad.leftPanel(), Panel::folders);
    EXPECT_EQ(triad.rightPanel(), Panel::imageInspector);
    EXPECT_EQ(triad.center()->topPanel(), Panel::gallery);
    EXPECT_EQ(triad.center()->bottomPanel(), Panel::languageTagging);
    EXPECT_EQ(triad.center()->item(0)->panel()->objectName(), "gallery");
    QWidget* sidebar = triad.leftItem()->panel();
    QWidget* inspector = triad.rightItem()->panel();

    // Gallery scene: fixed sides, a wide centre, the tagging panel at 0.3 of the height.
    EXPECT_EQ(triad.leftItem()->minimumWidth(), 200);
    EXPECT_EQ(triad.leftItem()->maximumWidth(), 200);
    EXPECT_EQ(triad.rightItem()->maximumWidth(), 353);
    EXPECT_EQ(triad.center()->minimumWidth(), 530);
    // The bottom item's maximum is 0.3 of the centre's height, truncated to int the same way as
    // here.
    EXPECT_EQ(triad.center()->item(1)->maximumHeight(), int(0.3f * triad.center()->height()));

    test.store->dispatch(InterfaceAction::updateScreen{UIScene::people});
    test.queue.drain();
    EXPECT_EQ(triad.center()->topPanel(), Panel::peopleEditor);
    EXPECT_EQ(triad.center()->item(0)->panel()->property("panelCase").toString(), "peopleEditor");
    EXPECT_EQ(triad.center()->bottomPanel(), Panel::none);
    // The same widget pointers show that a scene change rebuilt only the centre and kept both
    // sides.
    EXPECT_EQ(triad.leftItem()->panel(), sidebar);
    EXPECT_EQ(triad.rightItem()->panel(), inspector);

    test.store->dispatch(InterfaceAction::updateScreen{UIScene::places});
    test.queue.drain();
    EXPECT_EQ(triad.rightPanel(), Panel::map);
    // Places has no top panel, so its maximum height is 0.
    EXPECT_EQ(triad.center()->item(0)->maximumHeight(), 0);
    // The map's fraction is 0.5, so on a 1600-wide window it gets about 800; the tolerance of 10
    // allows for the splitter handles.
    EXPECT_NEAR(triad.splitter()->sizes().at(2), 800, 10) << "the map takes half the width";

    // Hiding the sidebar collapses it and rebuilds nothing.
    test.store->dispatch(InterfaceAction::toggleSidebar{});
    test.queue.drain();
    EXPECT_FALSE(triad.leftItem()->isVisible());
    // Hiding the sidebar only collapses it: the same widget is still held.
    EXPECT_EQ(triad.leftItem()->panel(), sidebar);
}

TEST_F(SplitTest, OneFullScreenMapRemovedWithoutApplyWhenTheSceneChanges) {
    PanelFactory factory(test.env);
    ContentTriadSplitController triad(factory);
    triad.resize(1200, 800);
    triad.show();
    test.queue.drain();
    // No drain is needed here, because the full-screen map appears as soon as the action is
    // dispatched and the splitter is hidden.
    test.store->dispatch(InterfaceAction::showViewOnTop{TopView::mapView{nullptr}});
    QPointer<QWidget> map = triad.fullScreenMap();
    ASSERT_TRUE(map);
    EXPECT_FALSE(triad.splitter()->isVisible());
    test.store->dispatch(InterfaceAction::showViewOnTop{TopView::mapView{nullptr}});
    EXPECT_EQ(triad.fullScreenMap(), map.data()) << "never two maps";
    // Counting direct children named fullScreenMap proves the second dispatch added no second map.
    EXPECT_EQ(triad.findChildren<QWidget*>("fullScreenMap", Qt::FindDirectChildrenOnly).size(), 1);

    test.store->dispatch(InterfaceAction::updateScreen{UIScene::gallery});
    EXPECT_EQ(triad.fullScreenMap(), nullptr);
    EXPECT_TRUE(triad.splitter()->isVisible());
    // Leaving the map by a scene change performs nothing; only the close button applies a place.
    EXPECT_TRUE(test.performed.empty()) << "no place is applied";
}

TEST_F(SplitTest, ClosingTheFullScreenMapAppliesThePlaceThenClosesTheView) {
    PanelFactory factory(test.env);
    ContentTriadSplitController triad(factory);
    triad.show();
    test.store->dispatch(InterfaceAction::showViewOnTop{TopView::mapView{nullptr}});
    ASSERT_TRUE(triad.fullScreenMap());
    auto* close = triad.fullScreenMap()->findChild<QPushButton*>("fullScreenMapClose");
    ASSERT_NE(close, nullptr);
    close->click();
    // The close button performs exactly two actions, applying the place first and then closing the
    // top view.
    EXPECT_EQ(test.performed,
              (std::vector<std::string>{describe(UserAction(UserAction::tagging{TaggingUserAction::applyPlace{nullptr, ""}})),
                                        describe(UserAction(UserAction::closeTopView{}))}));
    EXPECT_EQ(triad.fullScreenMap(), nullptr);
    EXPECT_TRUE(triad.splitter()->isVisible());
    // A close callback that arrives after the map is gone adds no action, so the count stays at 2.
    triad.fullScreenMapViewDidClose(nullptr, "late");
    EXPECT_EQ(test.performed.size(), 2u);
}

}  // namespace
}  // namespace zt::ui
