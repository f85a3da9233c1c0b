// Choosing a found place from a results menu, through the real data reducer:
// the store answers inside the menu's own signal and takes the results away,
// and the menu that is still delivering the choice must outlive it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include "AppLogic/Data/DataReducer.h"
#include "interface/controls/text/ZVSearchField.h"
#include "interface/controls/text/ZVTextField.h"
#include "interface/panels/inspector/InspectorPanel.h"
#include "interface/panels/map/LocationSearchPanels.h"
#include "tests/AppLogic/Data/DataTestSupport.h"
#include "tests/interface/inspector/InspectorTestSupport.h"

namespace zt::ui {
namespace {

LocatedPlaceRef springfield(const std::string& state, double latitude, double longitude) {
    return std::make_shared<LocatedPlace>(
        "Springfield, " + state + ", United States",
        ZVCorvane::corvaneUsingSublocation(std::nullopt, std::string("Springfield"), state,
                                           std::string("United States"), std::string("US"),
                                           ZVLocation::locationUsing(latitude, longitude, std::nullopt)));
}

class ResultsMenu : public ::testing::Test {
protected:
    void SetUp() override {
        zt::testing::pinLocale();
        item = GalleryItem::make("/photos/porch.jpg", nullptr);
        auto record = zt::testing::fromFile({}, std::string("On the porch"), {}, nullptr);
        GalleryItemSet selection{item};
        DataState initial(
            std::make_shared<const FoldersData>(), std::make_shared<const GalleryData>(GalleryItems{item}),
            std::make_shared<const GlobalImagesData>(false, MetadataDetector{}, GalleryItemSet{}),
            std::make_shared<const ActiveData>(nullptr, selection, nullptr,
                                               std::make_shared<const ImageEditingData>(item, record),
                                               PlaceSearchData::make({illinois, oregon}), GalleryItemSet{}),
            std::make_shared<const PlacesData>(), std::make_shared<const PeopleData>(), SettingsData::defaults());
        DataContext context = h.context();
        context.dispatch = [this](const DataAction& action) { store->dispatch(action); };
        reducer = std::make_unique<DataReducer>(context);
        store = std::make_unique<DataStoreCore>(
            [this](const DataAction& action, const DataState& state) { return reducer->reduce(action, state); },
            std::move(initial));
        env.dataStore = store.get();
        env.mainQueue = h.queue.get();
        env.trackEvent = [](const std::string&) {};
        // As the interpreter does: the chosen place goes into the edited record.
        env.perform = [this](const UserAction& action) {
            const auto* places = std::get_if<UserAction::places>(&action.value);
            if (!places) return;
            if (const auto* chosen = std::get_if<PlacesUserAction::didActivateUserPlace>(&places->action.value))
                store->dispatch(DataAction::appendUserPlaceToMetadata{chosen->place});
        };
    }

    // Opens the field's menu and clicks its first item, as the user does; then
    // reports whether the menu and the chosen item were alive when the click
    // had been delivered.
    void chooseFirst(ZVSearchField* field) {
        ASSERT_TRUE(field->searchMenu());
        QPointer<QMenu> menu = field->searchMenu();
        QPointer<QAction> first = menu->actions().value(0);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->text(), "Springfield, Illinois, United States");
        field->popUpResultsMenu();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(first).center());
        menuAliveAfterClick = !menu.isNull();
        itemAliveAfterClick = !first.isNull();
        // The redraw, then the old menu's deferred release.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        menuGoneLater = menu.isNull();
    }

    std::shared_ptr<const Metadata> edited() const {
        return store->state().active->imageEditing->metadata->metadata();
    }

    zt::testing::Harness h;
    LocatedPlaceRef illinois = springfield("Illinois", 39.8, -89.65);
    LocatedPlaceRef oregon = springfield("Oregon", 44.05, -123.02);
    GalleryItemRef item;
    std::unique_ptr<DataReducer> reducer;
    std::unique_ptr<DataStoreCore> store;
    PanelEnvironment env;
    bool menuAliveAfterClick = false;
    bool itemAliveAfterClick = false;
    bool menuGoneLater = false;
};

TEST_F(ResultsMenu, InspectorKeepsTheMenuAliveWhileItsChoiceIsDeliveredThenDrawsThePlace) {
    QWidget window;
    InspectorPanel* panel = zt::testing::openInspector(env, window);
    auto* search = panel->findChild<ZVSearchField*>("locationSearchField");
    auto* description = panel->findChild<ZVTextSourceField*>("descriptionField");
    ASSERT_TRUE(search && description);
    chooseFirst(search);
    EXPECT_TRUE(menuAliveAfterClick);
    EXPECT_TRUE(itemAliveAfterClick);
    // The store took the place at once; the panel drew it after the click.
    ASSERT_TRUE(edited()->place);
    EXPECT_EQ(edited()->place->city, "Springfield");
    EXPECT_EQ(edited()->place->state, "Illinois");
    EXPECT_EQ(panel->findChild<ZVTextSourceField*>("cityField")->text(), "Springfield");
    EXPECT_EQ(description->text(), "On the porch");
    EXPECT_FALSE(search->searchMenu());  // the search is over
    EXPECT_TRUE(menuGoneLater);
}

TEST_F(ResultsMenu, StandAloneSearchKeepsTheMenuAliveWhileItsChoiceIsDelivered) {
    LocationSearchPanel panel(env);
    panel.resize(400, 60);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    chooseFirst(panel.searchField());
    EXPECT_TRUE(menuAliveAfterClick);
    EXPECT_TRUE(itemAliveAfterClick);
    ASSERT_TRUE(edited()->place);
    EXPECT_EQ(edited()->place->state, "Illinois");
    EXPECT_FALSE(panel.searchField()->searchMenu());
    EXPECT_TRUE(panel.searchPlaces().empty());
    EXPECT_TRUE(menuGoneLater);
}

}  // namespace
}  // namespace zt::ui
