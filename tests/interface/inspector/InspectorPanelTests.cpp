// The inspector's wiring: what it draws from the data store, what each
// gesture sends, typing and leaving fields, the refused save, several
// selected images, the stored-places list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCompleter>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <map>
#include <set>

#include "AppLogic/Actions/ActionPrinter.h"
#include "interface/controls/text/ZVSearchField.h"
#include "interface/controls/text/ZVTextField.h"
#include "interface/controls/text/ZVTokenSourceField.h"
#include "interface/panels/inspector/InspectorMap.h"
#include "interface/controls/base/ZVImageView.h"
#include "interface/panels/inspector/InspectorPanel.h"
#include "platform/base/PrintLine.h"
#include "tests/interface/inspector/InspectorTestSupport.h"

namespace zt::ui {
namespace {

using zt::testing::fromFile;
using zt::testing::local;
using Names = std::vector<std::string>;

// Builds a full DataState around a selection. The record being edited belongs to the first item in
// the set's order. `others` holds the records of the remaining selected images. The gallery shows
// exactly the selection. Places and people fall back to empty stores when null. Every other store
// starts empty or at its defaults.
DataState stateWith(GalleryItemSet selection, ReadableMetadataRef metadata, PlaceSearchDataRef search = nullptr,
                    PeopleDataRef people = nullptr, PlacesDataRef places = nullptr,
                    std::vector<ReadableMetadataRef> others = {}) {
    // Stays null when there is no record or no selection, so the panel sees nothing to edit, as in
    // the empty-panel case.
    ImageEditingDataRef editing;
    if (metadata && !selection.empty())
        editing = std::make_shared<const ImageEditingData>(*selection.begin(), metadata, std::move(others));
    // Both the gallery and the editing data are built from `selection` before it is moved into
    // ActiveData below; reordering these steps would leave them built from a moved-from set.
    GalleryItems gallery(selection.begin(), selection.end());
    return DataState(std::make_shared<const FoldersData>(), std::make_shared<const GalleryData>(gallery),
                     std::make_shared<const GlobalImagesData>(false, MetadataDetector{}, GalleryItemSet{}),
                     std::make_shared<const ActiveData>(nullptr, std::move(selection), nullptr, std::move(editing),
                                                        std::move(search), GalleryItemSet{}),
                     places ? places : std::make_shared<const PlacesData>(),
                     people ? people : std::make_shared<const PeopleData>(), SettingsData::defaults());
}

// Gives each item a non-empty big thumbnail, so a single-image selection has a title image to draw
// with a non-null pixmap.
GalleryItemRef itemWithThumbnail(const std::string& name) {
    auto item = GalleryItem::make("/photos/" + name, nullptr);
    auto image = std::make_shared<RgbaImage>();
    image->width = image->height = 4;
    // Four by four pixels with four channels each is 4 × 4 × 4 = 64 bytes, every one set to 200.
    image->pixels.assign(4 * 4 * 4, 200);
    item->thumbnailBig = image;
    return item;
}

// A data store whose reducer takes edits into the edited record, and a panel
// whose gestures are recorded; edits go to the store as the program's
// interpreter sends them.
class InspectorPanelTest : public ::testing::Test {
protected:
    // The reducer has three paths. A forced state wins once. An updateMetadata action replaces the
    // editing data with one built from the source item and the sent record only, keeping the
    // folder, selection, describe and place search. Any other action leaves the state as it was.
    void SetUp() override {
        zt::testing::pinLocale();
        store = std::make_unique<DataStoreCore>(
            [this](const DataAction& action, const DataState& state) -> DataState {
                // The forced state is reset as it is returned, so only the next dispatch after
                // show() is overridden and later edits go through the normal path.
                if (forced) {
                    DataState next = *forced;
                    forced.reset();
                    return next;
                }
                // This path dereferences imageEditing, so an update must only arrive after show()
                // has put an edited record in the store.
                if (auto* update = std::get_if<DataAction::updateMetadata>(&action.value)) {
                    const auto& active = *state.active;
                    DataState next = state;
                    next.active = std::make_shared<const ActiveData>(
                        active.folder, active.galleryItems, active.describe,
                        std::make_shared<const ImageEditingData>(active.imageEditing->sourceItem, update->metadata),
                        active.placeSearch, GalleryItemSet{});
                    return next;
                }
                return state;
            },
            stateWith({}, nullptr));
        // Each gesture lands in two places: its printed form goes to `sent` and the action itself
        // to `actions`. Inspector updates are then dispatched to the store, so the panel draws
        // back what it sent.
        env.dataStore = store.get();
        env.statelessActions = &stateless;
        env.perform = [this](const UserAction& action) {
            sent.push_back(describe(action));
            actions.push_back(action);
            if (auto* inspector = std::get_if<UserAction::inspector>(&action.value)) {
                if (auto* update = std::get_if<InspectorUserAction::update>(&inspector->action.value)) {
                    store->dispatch(DataAction::updateMetadata{update->metadata});
                }
            }
        };
        // Events go into the same `sent` list as actions, so a test can check the exact order of
        // an action and the event that follows it.
        env.trackEvent = [this](const std::string& name) { sent.push_back("event " + name); };
        window = std::make_unique<QWidget>();
        panel = zt::testing::openInspector(env, *window);
    }

    // Any dispatch would carry the forced state; reloadPlaces is used only to trigger one, and the
    // reducer ignores its content.
    void show(DataState state) {
        forced = std::move(state);
        store->dispatch(DataAction::reloadPlaces{});
        QApplication::processEvents();  // drawn after the event that brought it
    }

    // Defaults to the text-source field type most fields share. A missing child is reported by
    // name as a non-fatal failure, and null is returned.
    template <class T = ZVTextSourceField>
    T* find(const char* name) {
        T* widget = panel->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Types into a field as the user does, then leaves it with Tab.
    void typeAndLeave(ZVTextSourceField* field, const QString& text) {
        // Selecting all first makes the typed text replace the field's current value rather than
        // add to it.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
        QApplication::processEvents();  // what the store answered is drawn after the key
    }

    // Reads the record from the store's current state; valid only while an edited record is
    // present.
    ReadableMetadataRef edited() const { return store->state().active->imageEditing->metadata; }

    // Returns and clears what was recorded, so each check sees only what happened since the
    // previous call.
    std::vector<std::string> takeSent() { return std::exchange(sent, {}); }

    PanelEnvironment env;
    // The panel watches this variable; setting it later, as the search-clearing check does, pushes
    // a stateless command to the panel.
    Variable<InterfaceStatelessAction> stateless{InterfaceStatelessAction::initial};
    std::unique_ptr<DataStoreCore> store;
    // One-shot override consumed by the reducer; empty whenever no show() is pending.
    std::optional<DataState> forced;
    std::vector<std::string> sent;
    std::vector<UserAction> actions;
    std::unique_ptr<QWidget> window;
    InspectorPanel* panel = nullptr;
    PrintLineCapture quiet;
};

// The colour that fields holding unreadable text are compared against.
const QColor kInvalid(0xc6, 0x28, 0x28);

// With no record in the store, every field is blank, the title image is hidden and the panel
// reports itself not editable.
TEST_F(InspectorPanelTest, NothingEditedLeavesThePanelEmptyAndDimmed) {
    EXPECT_FALSE(panel->isEditable());
    EXPECT_EQ(find("cityField")->text(), "");
    EXPECT_FALSE(find<QLabel>("titleImage")->isVisible());
    // Clicks do not reach the controls.
    QTest::mouseClick(find<QPushButton>("saveButton"), Qt::LeftButton);
    // A point 5,5 inside the save button, in panel coordinates, lands on the cover widget, so the
    // click above never reached the button.
    QWidget* under = panel->childAt(find<QPushButton>("saveButton")->mapTo(panel, QPoint(5, 5)));
    EXPECT_EQ(under ? under->objectName() : QString(), "editableViewCover");
}

// The record is dated 14 July 2021 at 14:22:10, with a description, two people and the lyon()
// place. Its city is then replaced with Lille, which gives one field a different source from the
// rest.
TEST_F(InspectorPanelTest, DrawsTheRecordWithProvenanceAndThumbnail) {
    auto item = itemWithThumbnail("a.jpg");
    auto record = fromFile(local(2021, 7, 14, 14, 22, 10), "Market", Names{"Ann", "Bob"}, zt::testing::lyon())
                      ->withCity("Lille");
    show(stateWith({item}, record));
    EXPECT_TRUE(panel->isEditable());
    // Only the day is shown; the time of day is kept in the record but not drawn.
    EXPECT_EQ(find("dateField")->text(), "Jul 14, 2021");
    EXPECT_EQ(find("descriptionField")->text(), "Market");
    // The location field shows the place's sublocation, not its city.
    EXPECT_EQ(find("locationField")->text(), "Vieux Lyon");
    EXPECT_EQ(find("cityField")->text(), "Lille");
    // Compared with the record's own formatted string, so this check follows whatever format the
    // record uses.
    EXPECT_EQ(find("latitudeField")->text().toStdString(), *record->latitudeString());
    EXPECT_EQ(find<ZVTokenSourceField>("peopleTokensField")->objectValue(), (Names{"Ann", "Bob"}));
    // From the file: regular; typed: bold in the modified colour.
    EXPECT_FALSE(find("countryField")->font().bold());
    EXPECT_TRUE(find("cityField")->font().bold());
    EXPECT_NE(find("cityField")->textColor(), find("countryField")->textColor());
    QLabel* title = find<ZVImageView>("titleImage");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_FALSE(title->pixmap().isNull());
    // The image's place on the map.
    auto* map = find<InspectorMap>("mapView");
    // With one image the map pins the record's own place at full opacity; 45.76 is the latitude
    // lyon() gives.
    ASSERT_TRUE(map->pin());
    EXPECT_DOUBLE_EQ(map->pin()->latitude, 45.76);
    EXPECT_DOUBLE_EQ(map->mapOpacity(), 1.0);
}

// Focus moving through fields without typing must send no update, even for the date field, whose
// text drops the time of day.
TEST_F(InspectorPanelTest, TabbingThroughSendsNothingAndKeepsTheTimeOfDay) {
    const auto taken = local(2021, 7, 14, 14, 22, 10);
    show(stateWith({itemWithThumbnail("a.jpg")}, fromFile(taken, "Market", {}, zt::testing::lyon())));
    const ReadableMetadataRef before = edited();
    for (const char* name : {"descriptionField", "dateField", "cityField", "latitudeField"}) {
        find(name)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(find(name), Qt::Key_Tab);
    }
    // Shared pointers compare by identity, so equality here means no update reached the reducer,
    // since an update always builds a new record.
    EXPECT_EQ(edited(), before);
    EXPECT_EQ(edited()->metadata()->date, taken);
    EXPECT_TRUE(takeSent().empty());

    // Typing the same day again changes nothing either.
    typeAndLeave(find("dateField"), "Jul 14, 2021");
    EXPECT_EQ(edited()->metadata()->date, taken);
    EXPECT_TRUE(takeSent().empty());

    // Another day: that day, at the photo's time of day, from the user.
    typeAndLeave(find("dateField"), "Jul 15, 2021");
    EXPECT_EQ(edited()->metadata()->date, local(2021, 7, 15, 14, 22, 10));
    EXPECT_EQ(find("dateField")->text(), "Jul 15, 2021");
    EXPECT_TRUE(find("dateField")->font().bold());
    // `sent` was last cleared before the same-day typing, so exactly one entry means one update
    // for the new day; rfind at position 0 checks the prefix.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("inspector(ZarvoTag.InspectorUserAction.update(", 0), 0u) << sent[0];
}

// The record starts with no date, description, people or place. Each of three typed values is sent
// once and drawn back from the store.
TEST_F(InspectorPanelTest, TypedValuesAreSentOnceAndDrawnBack) {
    show(stateWith({itemWithThumbnail("a.jpg")}, fromFile({}, {}, {}, nullptr)));
    typeAndLeave(find("cityField"), "Lyon");
    typeAndLeave(find("descriptionField"), "Old town");
    typeAndLeave(find("latitudeField"), "45.5");
    const Metadata& m = *edited()->metadata();
    EXPECT_EQ(m.place->city, "Lyon");
    EXPECT_EQ(m.describe, "Old town");
    // A place with a location is created from the typed latitude even though the record had none.
    EXPECT_DOUBLE_EQ(m.place->location->latitude, 45.5);
    // 45.5 degrees drawn back as degrees, minutes and seconds: the 0.5 becomes 30 minutes and 0
    // seconds, on the north side.
    EXPECT_EQ(find("latitudeField")->text(), "45\u00b0 30' 0.000\" N");
    EXPECT_EQ(takeSent().size(), 3u);
    // Leaving again without typing sends nothing more.
    find("cityField")->setFocus();
    QTest::keyClick(find("cityField"), Qt::Key_Tab);
    EXPECT_TRUE(takeSent().empty());
}

// Unreadable date text is kept as typed and coloured as invalid. An error action is sent instead
// of an update, and focus stays in the field.
TEST_F(InspectorPanelTest, AnUnreadableDateIsShownInvalidAndBeeped) {
    show(stateWith({itemWithThumbnail("a.jpg")}, fromFile(local(2021, 7, 14, 9, 0, 0), {}, {}, nullptr)));
    typeAndLeave(find("dateField"), "someday");
    EXPECT_EQ(find("dateField")->text(), "someday");
    EXPECT_EQ(find("dateField")->textColor(), kInvalid);
    EXPECT_EQ(takeSent(), std::vector<std::string>{"inspector(ZarvoTag.InspectorUserAction.error)"});
    // Lets any queued focus change run before focus is checked, so a late move away would be
    // caught.
    QApplication::processEvents();
    EXPECT_TRUE(find("dateField")->hasFocus());  // it stays in editing
}

// Save is clicked while unreadable text is still pending in a field. Only an error is sent: no
// save and no save event.
TEST_F(InspectorPanelTest, SaveWithARefusedCoordinateDoesNotSave) {
    show(stateWith({itemWithThumbnail("a.jpg")}, fromFile({}, {}, {}, zt::testing::lyon())));
    ZVTextSourceField* latitude = find("latitudeField");
    latitude->setFocus();
    latitude->selectAll();
    QTest::keyClicks(latitude, "abc");
    QTest::mouseClick(find<QPushButton>("saveButton"), Qt::LeftButton);
    EXPECT_EQ(takeSent(), std::vector<std::string>{"inspector(ZarvoTag.InspectorUserAction.error)"});
    EXPECT_EQ(latitude->text(), "abc");  // nothing typed is dropped
    EXPECT_EQ(latitude->textColor(), kInvalid);
    QApplication::processEvents();
    // On failure the name of whichever widget holds focus is printed, to show where focus went.
    EXPECT_TRUE(latitude->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");

    // Mended: the pending edit goes first, then the save.
    latitude->selectAll();
    QTest::keyClicks(latitude, "10");
    QTest::mouseClick(find<QPushButton>("saveButton"), Qt::LeftButton);
    const auto out = takeSent();
    // The pending edit is committed as an update first, and only then are the save and its event
    // sent, so the save acts on the record with latitude 10.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].rfind("inspector(ZarvoTag.InspectorUserAction.update(", 0), 0u);
    EXPECT_EQ(out[1], "inspector(ZarvoTag.InspectorUserAction.save)");
    EXPECT_EQ(out[2], "event Inspector-SavedMetadata");
    EXPECT_DOUBLE_EQ(edited()->metadata()->place->location->latitude, 10);
}

// "Lyo" is typed but the field is never left. Deleting the panel must not turn the lost focus into
// an update.
TEST_F(InspectorPanelTest, APanelClosedWhileAFieldIsEditedSendsNothing) {
    show(stateWith({itemWithThumbnail("a.jpg")}, fromFile({}, {}, {}, nullptr)));
    ZVTextSourceField* city = find("cityField");
    city->setFocus();
    QTest::keyClicks(city, "Lyo");
    delete panel;
    // Nulled so nothing later in the fixture uses the deleted panel.
    panel = nullptr;
    QApplication::processEvents();
    EXPECT_TRUE(takeSent().empty());
}

// Country is set through withCountry, giving it a user source while the rest comes from the file.
TEST_F(InspectorPanelTest, SeveralImagesHideTheTitleImageAndFileValues) {
    auto a = itemWithThumbnail("a.jpg");
    auto b = itemWithThumbnail("b.jpg");
    auto record = fromFile(local(2021, 7, 14, 9, 0, 0), "Market", Names{"Ann"}, zt::testing::lyon())
                      ->withCountry("Belgium");
    show(stateWith({a}, record));
    EXPECT_TRUE(find<QLabel>("titleImage")->isVisible());
    // No records are given for b here. Values from the file are still hidden, while the typed
    // country stays.
    show(stateWith({a, b}, record));
    EXPECT_FALSE(find<QLabel>("titleImage")->isVisible());
    EXPECT_TRUE(find<QLabel>("selectionNote")->isVisible());
    // One image's values are not shown as everybody's; what the user typed is.
    EXPECT_EQ(find("descriptionField")->text(), "");
    EXPECT_EQ(find("descriptionField")->placeholderText(), "Several values");
    EXPECT_EQ(find("dateField")->text(), "");
    EXPECT_EQ(find<ZVTokenSourceField>("peopleTokensField")->objectValue(), std::nullopt);
    EXPECT_EQ(find<ZVTokenSourceField>("peopleTokensField")->input()->placeholderText(), "Several values");
    EXPECT_EQ(find("countryField")->text(), "Belgium");
    EXPECT_FALSE(find<InspectorMap>("mapView")->pin());
    // With no shared place the map drops its pin and is drawn faded, at 0.3 opacity.
    EXPECT_DOUBLE_EQ(find<InspectorMap>("mapView")->mapOpacity(), 0.3);
    // Passing through sends nothing; typing applies to all.
    find("descriptionField")->setFocus();
    QTest::keyClick(find("descriptionField"), Qt::Key_Tab);
    EXPECT_TRUE(takeSent().empty());
    // The update's new editing data holds only the typed record, and the description drawn back is
    // "Fair".
    typeAndLeave(find("descriptionField"), "Fair");
    EXPECT_EQ(edited()->metadata()->describe, "Fair");
    EXPECT_EQ(find("descriptionField")->text(), "Fair");
    // Back to one image: its thumbnail and values again.
    show(stateWith({a}, record));
    EXPECT_TRUE(find<QLabel>("titleImage")->isVisible());
    EXPECT_EQ(find("descriptionField")->text(), "Market");
    EXPECT_EQ(find<ZVTokenSourceField>("peopleTokensField")->input()->placeholderText(), "");
}

// All three records share place and day but differ in time, description and people. Shared values
// are shown; differing ones are blank with a placeholder.
TEST_F(InspectorPanelTest, SeveralImagesShowTheValuesTheyAllShare) {
    auto a = itemWithThumbnail("a.jpg");
    auto b = itemWithThumbnail("b.jpg");
    auto c = itemWithThumbnail("c.jpg");
    // Same place and day, another time, description and people.
    const auto own = fromFile(local(2021, 7, 14, 9, 0, 0), "Market", Names{"Ann"}, zt::testing::lyon());
    const auto alike = fromFile(local(2021, 7, 14, 18, 0, 0), "Fair", Names{"Ann"}, zt::testing::lyon());
    const auto other = fromFile(local(2021, 7, 14, 18, 0, 0), "Fair", Names{"Bob"}, zt::testing::lyon());
    show(stateWith({a, b, c}, own, nullptr, nullptr, nullptr, {alike, other}));
    // Each of these fields has the same value in all three records, so none shows the placeholder.
    for (const char* name : {"locationField", "cityField", "stateField", "countryField", "latitudeField",
                             "longitudeField", "dateField"}) {
        EXPECT_NE(find(name)->text(), "") << name;
        EXPECT_EQ(find(name)->placeholderText(), "") << name;
    }
    EXPECT_EQ(find("cityField")->text(), "Lyon");
    // The times are 9:00 and 18:00, but the day is the same, so the date is treated as shared.
    EXPECT_EQ(find("dateField")->text(), "Jul 14, 2021");
    EXPECT_EQ(find("descriptionField")->text(), "");
    EXPECT_EQ(find("descriptionField")->placeholderText(), "Several values");
    // People that differ say so, as the other fields do.
    EXPECT_EQ(find<ZVTokenSourceField>("peopleTokensField")->objectValue(), std::nullopt);
    EXPECT_EQ(find<ZVTokenSourceField>("peopleTokensField")->input()->placeholderText(), "Several values");
    ASSERT_TRUE(find<InspectorMap>("mapView")->pin());
    EXPECT_NEAR(find<InspectorMap>("mapView")->pin()->latitude, 45.76, 1e-9);
    EXPECT_DOUBLE_EQ(find<InspectorMap>("mapView")->mapOpacity(), 1.0);

    // Shared people show too; a city that differs does not, nor the map.
    auto elsewhere = zt::testing::lyon();
    const auto paris = fromFile(local(2021, 7, 14, 9, 0, 0), "Market", Names{"Ann"},
                                ZVCorvane::corvaneUsingSublocation(elsewhere->sublocation, std::string("Paris"),
                                                                   elsewhere->state, elsewhere->country,
                                                                   elsewhere->countryCode,
                                                                   ZVLocation::locationUsing(48.85, 2.35, std::nullopt)));
    // Only two images now. Description "Market" and people Ann are the same in both records, so
    // they show.
    show(stateWith({a, b}, own, nullptr, nullptr, nullptr, {paris}));
    EXPECT_EQ(find("descriptionField")->text(), "Market");
    EXPECT_EQ(find<ZVTokenSourceField>("peopleTokensField")->objectValue(), Names{"Ann"});
    EXPECT_EQ(find<ZVTokenSourceField>("peopleTokensField")->input()->placeholderText(), "");
    EXPECT_EQ(find("cityField")->text(), "");
    EXPECT_EQ(find("cityField")->placeholderText(), "Several values");
    // Country is the value both records take from lyon().
    EXPECT_EQ(find("countryField")->text(), "France");
    // The two coordinates differ, so there is no pin.
    EXPECT_FALSE(find<InspectorMap>("mapView")->pin());
}

// Completion uses the people store. Typing "an" offers both names containing it regardless of
// case, in the order shown. A group entry is offered by the part before "=".
TEST_F(InspectorPanelTest, PeopleCompletionGroupTagsAndTheEdit) {
    // Here the group entry "#team=Ann,Bob" is offered as "#team".
    auto people = std::make_shared<const PeopleData>(Names{"Anna", "#team=Ann,Bob"}, Names{}, Names{"ANDREW"});
    show(stateWith({itemWithThumbnail("a.jpg")}, fromFile({}, {}, Names{"Zoe"}, nullptr), nullptr, people));
    auto* tokens = find<ZVTokenSourceField>("peopleTokensField");
    tokens->input()->setFocus();
    QTest::keyClicks(tokens->input(), "an");
    QAbstractItemModel* offered = tokens->completer()->model();
    ASSERT_EQ(offered->rowCount(), 2);
    EXPECT_EQ(offered->index(0, 0).data().toString(), "Anna");
    EXPECT_EQ(offered->index(1, 0).data().toString(), "ANDREW");
    tokens->input()->clear();
    // The "#" prefix narrows the offer to the group tag alone.
    QTest::keyClicks(tokens->input(), "#te");
    ASSERT_EQ(offered->rowCount(), 1);
    EXPECT_EQ(offered->index(0, 0).data().toString(), "#team");
    // Finishing the tag with a comma expands it into its members, appended after the existing Zoe.
    // Only the group event is sent, with no update yet.
    QTest::keyClicks(tokens->input(), "am,");
    EXPECT_EQ(tokens->tokenTexts(), (QStringList{"Zoe", "Ann", "Bob"}));
    EXPECT_EQ(takeSent(), std::vector<std::string>{"event GroupTag-Executed"});
    // Return commits the tokens, and the store then holds all three names with a user source.
    QTest::keyClick(tokens->input(), Qt::Key_Return);
    EXPECT_EQ(edited()->metadata()->people, (Names{"Zoe", "Ann", "Bob"}));
    EXPECT_EQ(edited()->source().people, DataSource::user);
    EXPECT_EQ(tokens->tokenStyle(), ZVTokenSourceField::TokenStyle::squared);
}

// Adding a person leaves no empty line for the caret: the field grows only
// when a name needs another line, so what lies below it stays put.
TEST_F(InspectorPanelTest, ThePeopleFieldGrowsOnlyWhenItsNamesNeedAnotherLine) {
    // Starts with no people, so the field's first height is its one-line height.
    show(stateWith({itemWithThumbnail("a.jpg")}, fromFile({}, {}, Names{}, nullptr)));
    auto* tokens = find<ZVTokenSourceField>("peopleTokensField");
    auto* search = find<ZVSearchField>("locationSearchField");
    // Top of the location search field in panel coordinates; it lies below the people field and
    // shows whether that field pushed it down.
    const auto searchTop = [&] { return search->mapTo(panel, QPoint()).y(); };
    // Counts lines by the distinct y positions of the visible token chips.
    const auto chipRows = [&] {
        std::set<int> rows;
        for (QWidget* chip : tokens->findChildren<QWidget*>("token"))
            if (chip->isVisible()) rows.insert(chip->y());
        return rows;
    };
    const int oneLine = tokens->height();
    const int belowOneLine = searchTop();
    std::map<std::size_t, int> heightByRows;
    for (const char* name : {"Cora", "Dirk", "Elsa", "Finn", "Gina", "Hugo", "Ines", "Jan", "Kira", "Lars", "Mia",
                             "Nils", "Olga"}) {
        SCOPED_TRACE(name);
        tokens->input()->setFocus();
        QTest::keyClicks(tokens->input(), name);
        QTest::keyClick(tokens->input(), Qt::Key_Return);
        QApplication::processEvents();
        const std::set<int> rows = chipRows();
        ASSERT_FALSE(rows.empty());
        // The caret stays on the last name's line.
        EXPECT_EQ(tokens->input()->y(), *rows.rbegin());
        // emplace keeps the first height seen for a line count, and every later name on the same
        // number of lines must give that height.
        const auto [known, added] = heightByRows.emplace(rows.size(), tokens->height());
        EXPECT_EQ(known->second, tokens->height());
        // While everything fits on one line, the field keeps its original height and the search
        // field does not move.
        if (rows.size() == 1) {
            EXPECT_EQ(tokens->height(), oneLine);
            EXPECT_EQ(searchTop(), belowOneLine);
        }
    }
    // Thirteen names are expected to spill onto a second line; otherwise the growth checks below
    // would check nothing.
    ASSERT_GE(heightByRows.size(), 2u) << "the names never needed a second line";
    EXPECT_GT(heightByRows[2], heightByRows[1]);
}

// Each button sends its action, most followed by an event. The expand button sends none, so seven
// entries come from five gestures.
TEST_F(InspectorPanelTest, ButtonsAndSearchSendTheirActionsAndEvents) {
    show(stateWith({itemWithThumbnail("a.jpg")}, fromFile({}, {}, {}, zt::testing::lyon())));
    QTest::mouseClick(find<QPushButton>("reloadButton"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("locationApplyButton"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("expandButton"), Qt::LeftButton);
    auto* search = find<ZVSearchField>("locationSearchField");
    search->setFocus();
    QTest::keyClicks(search, "Annecy");
    QTest::keyClick(search, Qt::Key_Return);
    // The search text is unchanged since the last Return, so nothing more is sent; that keeps the
    // count at seven.
    QTest::keyClick(search, Qt::Key_Return);  // unchanged: not sent again
    const auto out = takeSent();
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[0], "inspector(ZarvoTag.InspectorUserAction.reload)");
    EXPECT_EQ(out[1], "event Inspector-ClearedMetadata");
    EXPECT_EQ(out[2], "places(ZarvoTag.PlacesUserAction.didApplyActivePlaceToMetadata)");
    EXPECT_EQ(out[3], "event Inspector-AppliedLocationSearchToMetadata");
    EXPECT_NE(out[4].find("showFullScreenView"), std::string::npos);
    // The map is expanded on the image's place, named by its sublocation.
    const auto& expand = std::get<InspectorUserAction::showFullScreenView>(
        std::get<UserAction::inspector>(actions[2].value).action.value);
    // The expanded map's place is named by the record's sublocation and carries the edited
    // record's own place.
    const auto& shown = std::get<TopView::mapView>(expand.view.value).place;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->searchText, "Vieux Lyon");
    EXPECT_EQ(shown->location, edited()->metadata()->place);
    EXPECT_EQ(out[5], "places(ZarvoTag.PlacesUserAction.didEnterLocationSearch(searchSequence: \"Annecy\"))");
    EXPECT_EQ(out[6], "event Inspector-LocationSearch");

    // The stateless command clears the search field's text and leaves it with no search text at
    // all.
    stateless.set(InterfaceStatelessAction::clearLoacationsSearchField);
    EXPECT_EQ(search->text(), "");
    EXPECT_FALSE(search->searchText());
}

// Search results move the map pin to the first found place, while the fields keep the edited
// record's values.
TEST_F(InspectorPanelTest, AFoundPlaceMovesTheMapAndOffersTheResults) {
    auto record = fromFile({}, {}, {}, zt::testing::lyon());
    auto item = itemWithThumbnail("a.jpg");
    auto annecy = std::make_shared<LocatedPlace>(
        "Annecy", ZVCorvane::corvaneUsingLocation(ZVLocation::locationUsing(45.9, 6.13, std::nullopt)));
    auto albi = std::make_shared<LocatedPlace>(
        "Albi", ZVCorvane::corvaneUsingLocation(ZVLocation::locationUsing(43.9, 2.15, std::nullopt)));
    show(stateWith({item}, record, PlaceSearchData::make({annecy, albi})));
    auto* map = find<InspectorMap>("mapView");
    ASSERT_TRUE(map->pin());
    EXPECT_EQ(map->pin()->title, "Annecy");
    EXPECT_EQ(find("cityField")->text(), "Lyon");  // the fields keep the image's values
    auto* search = find<ZVSearchField>("locationSearchField");
    ASSERT_NE(search->searchMenu(), nullptr);
    // Menu entry 1 activates albi, the second result.
    search->searchMenu()->actions()[1]->trigger();
    // show() dispatches to the store directly, not through perform, so the menu's choice is the
    // only recorded action.
    ASSERT_EQ(actions.size(), 1u);
    const auto& chosen = std::get<PlacesUserAction::didActivateUserPlace>(
        std::get<UserAction::places>(actions[0].value).action.value);
    EXPECT_EQ(chosen.place, albi);
    // A new search whose first place equals the last one's: its own list.
    auto annecyAgain = std::make_shared<LocatedPlace>(
        "Annecy", ZVCorvane::corvaneUsingLocation(ZVLocation::locationUsing(45.9, 6.13, std::nullopt)));
    auto bordeaux = std::make_shared<LocatedPlace>(
        "Bordeaux", ZVCorvane::corvaneUsingLocation(ZVLocation::locationUsing(44.8, -0.58, std::nullopt)));
    show(stateWith({item}, record, PlaceSearchData::make({annecyAgain, bordeaux})));
    ASSERT_NE(search->searchMenu(), nullptr);
    EXPECT_EQ(search->searchMenu()->actions()[1]->text(), "Bordeaux");

    // No search any more: the image's own place again.
    show(stateWith({item}, record));
    EXPECT_DOUBLE_EQ(map->pin()->latitude, 45.76);
}

// The stored-places button toggles an attached window: open, closed, open again. Choosing a row
// closes it and sends that place followed by an event.
TEST_F(InspectorPanelTest, StoredPlacesListOpensClosesAndApplies) {
    auto home = std::make_shared<NamedPlace>("Home street", zt::testing::lyon(), "Home");
    auto places = std::make_shared<const PlacesData>(std::vector<PlaceRef>{home});
    show(stateWith({itemWithThumbnail("a.jpg")}, fromFile({}, {}, {}, nullptr), nullptr, nullptr, places));
    auto* button = find<QPushButton>("predefinedLocationButton");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(panel->attachedWindow(), nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(panel->attachedWindow(), nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(panel->attachedWindow(), nullptr);
    auto* table = panel->attachedWindow()->findChild<QListView*>("listTable");
    ASSERT_NE(table, nullptr);
    // A named place is listed by its name "Home", not by its text "Home street".
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "Home");
    // Clicks at the centre of row 0's rectangle, in viewport coordinates.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 0)).center());
    EXPECT_EQ(panel->attachedWindow(), nullptr);
    const auto out = takeSent();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].rfind("places(ZarvoTag.PlacesUserAction.didActivateUserPlace(", 0), 0u);
    EXPECT_EQ(out[1], "event Inspector-AppliedStoredLocation");
    EXPECT_EQ(std::get<PlacesUserAction::didActivateUserPlace>(
                  std::get<UserAction::places>(actions.back().value).action.value)
                  .place,
              home);
}

// Every stored place is offered: a named one by its name, any other by its
// text, a bare text (not resolved yet) too; choosing that one sends it as is.
TEST_F(InspectorPanelTest, StoredPlacesListOffersBarePlacesToo) {
    // The list keeps the stored order: named, bare, located.
    auto home = std::make_shared<NamedPlace>("Home street", zt::testing::lyon(), "Home");
    auto found = std::make_shared<LocatedPlace>("Vieux Lyon", zt::testing::lyon());
    auto bare = std::make_shared<Place>("Krak\u00f3w");
    auto places = std::make_shared<const PlacesData>(std::vector<PlaceRef>{home, bare, found});
    show(stateWith({itemWithThumbnail("a.jpg")}, fromFile({}, {}, {}, nullptr), nullptr, nullptr, places));
    QTest::mouseClick(find<QPushButton>("predefinedLocationButton"), Qt::LeftButton);
    ASSERT_NE(panel->attachedWindow(), nullptr);
    auto* table = panel->attachedWindow()->findChild<QListView*>("listTable");
    ASSERT_NE(table, nullptr);
    QStringList titles;
    // Reads every row's display text so the whole list is checked in order.
    for (int row = 0; row < table->model()->rowCount(); ++row) titles << table->model()->index(row, 0).data().toString();
    EXPECT_EQ(titles, (QStringList{"Home", QString::fromUtf8("Krak\u00f3w"), "Vieux Lyon"}));
    // Row 1 is the bare place, with no coordinates yet. It is sent as the same object, not
    // resolved first.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 0)).center());
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(std::get<PlacesUserAction::didActivateUserPlace>(
                  std::get<UserAction::places>(actions.back().value).action.value)
                  .place,
              bare);
}

}  // namespace
}  // namespace zt::ui
