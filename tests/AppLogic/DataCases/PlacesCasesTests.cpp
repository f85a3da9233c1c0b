/*
 * Tests for place search, the saved places list and applying places to the edited image, all run
 * through dispatch on DataCasesTest. A fake geocoder records each request and is answered by index
 * with geocoder.answer. Answers are posted back to the main queue, so the state changes only after
 * queue->drain, and a newer request wins over an older one still pending. The places list is held
 * in state().places and saved to Locations.txt one place per line, either as plain text or as
 * text=location, then read back by reloadPlaces. The last test writes real image fixtures through
 * ExifWorker and reads them back with FileMetadataReader.
 */
#include "DataCasesHarness.h"

#include "corvane/Conversions.h"
#include "metadata/exiftool/ExifWorker.h"
#include "platform/base/FileManager.h"

namespace zt::testing {
namespace {

using PlacesCasesTest = DataCasesTest;

TEST_F(PlacesCasesTest, EmptyAddressCompletesWithNoResultsOnTheNextTurn) {
    start();
    dispatch(DataAction::updateSearchPlaces{{std::make_shared<LocatedPlace>("Old", record("Gdansk", 54.35, 18.65))}});
    ASSERT_TRUE(state().active->placeSearch);

    // An empty address sends no geocoder request and dispatches nothing at once; the completion
    // arrives on the next drained turn with no places and clears the earlier search.
    dispatch(DataAction::initiateLocationSearch{""});
    EXPECT_TRUE(geocoder.requests.empty());
    EXPECT_TRUE(dispatched.empty());
    queue->drain();
    EXPECT_EQ(dispatchedNames(), std::vector<std::string>{"completeLocationSearch"});
    EXPECT_TRUE(as<DataAction::completeLocationSearch>(dispatched[0])->foundPlaces.empty());
    EXPECT_FALSE(state().active->placeSearch);
}

TEST_F(PlacesCasesTest, SearchResultsBecomeThePlaceSearchTitledByTheirAddress) {
    start();
    dispatch(DataAction::initiateLocationSearch{"krakow"});
    ASSERT_EQ(geocoder.requests.size(), 1u);
    EXPECT_EQ(geocoder.requests[0].address, "krakow");
    EXPECT_EQ(geocoder.requests[0].service, 1u);

    // Both results become places: the first is the mainPlace, titled by the address text built
    // from its record.
    geocoder.answer(0, {record("Krakow", 50.06, 19.94), record("Krakow", 40.0, -90.0)});
    EXPECT_FALSE(state().active->placeSearch);  // only on the main queue
    queue->drain();
    const auto& search = state().active->placeSearch;
    ASSERT_TRUE(search);
    ASSERT_EQ(search->places.size(), 2u);
    EXPECT_EQ(search->mainPlace, search->places[0]);
    EXPECT_EQ(search->mainPlace->searchText, "Krakow, Poland");
}

TEST_F(PlacesCasesTest, AnEarlierSearchAnsweringLateDoesNotReplaceTheLaterOne) {
    start();
    dispatch(DataAction::initiateLocationSearch{"gdansk"});
    dispatch(DataAction::initiateLocationSearch{"krakow"});
    // The later request (index 1) answers first and is applied; the earlier one answers next and
    // is dropped, so only one completeLocationSearch is dispatched.
    geocoder.answer(1, {record("Krakow", 50.06, 19.94)});
    queue->drain();
    geocoder.answer(0, {record("Gdansk", 54.35, 18.65)});
    queue->drain();
    ASSERT_TRUE(state().active->placeSearch);
    EXPECT_EQ(*state().active->placeSearch->mainPlace->location->city, "Krakow");
    EXPECT_EQ(dispatchedNames(), std::vector<std::string>{"completeLocationSearch"});

    // Answers in order both apply, the last one staying.
    dispatch(DataAction::initiateLocationSearch{"torun"});
    dispatch(DataAction::initiateLocationSearch{"lodz"});
    // Answered in order, the Torun result applies first, then the empty answer for the later
    // request clears the search.
    geocoder.answer(2, {record("Torun", 53.01, 18.6)});
    queue->drain();
    geocoder.answer(3, {});
    queue->drain();
    EXPECT_FALSE(state().active->placeSearch);
}

TEST_F(PlacesCasesTest, UpdatePlaceLocationReplacesOnlyAnUnresolvedEntryAndAlwaysQueuesASave) {
    // The file holds one located line and one bare line, so the list starts with two entries.
    writeListFile("Locations.txt", "Krakow old town=50.060000,19.940000,,Krakow,,,Poland,PL\nSea side\n");
    start();
    const auto before = state().places;
    ASSERT_EQ(before->places.size(), 2u);

    // Matches only a located entry: nothing replaced, still saved.
    auto located = std::make_shared<LocatedPlace>("Krakow old town", record("Krakow", 50.0, 19.0));
    // A place that matches only a located entry replaces nothing, but the places pointer still
    // changes and a savePlaces is queued.
    dispatch(DataAction::updatePlaceLocation{located});
    EXPECT_NE(state().places, before);
    EXPECT_TRUE(placeListsEqual(state().places->places, before->places));
    // The file is removed before draining, so its existence afterwards proves that the queued
    // savePlaces wrote it again.
    fs::remove(listFile("Locations.txt"));
    queue->drain();
    EXPECT_EQ(dispatchedNames(), std::vector<std::string>{"savePlaces"});
    EXPECT_TRUE(fs::exists(listFile("Locations.txt")));

    // Matches the bare entry: replaced in place.
    auto resolved = std::make_shared<LocatedPlace>("Sea side", record("Sopot", 54.44, 18.56));
    dispatch(DataAction::updatePlaceLocation{resolved});
    EXPECT_EQ(state().places->places[1], resolved);

    const auto places = state().places;
    // A null place changes nothing and queues nothing; the one drained task is the save queued by
    // the replacement above.
    dispatch(DataAction::updatePlaceLocation{nullptr});
    EXPECT_EQ(state().places, places);
    EXPECT_EQ(queue->drain(), 1u);  // the save of the replacement only
}

TEST_F(PlacesCasesTest, SavePlacesWritesOneLinePerPlace) {
    auto location = record("Krakow", 50.06, 19.94);
    // The expected location text comes from the same conversion function, so the test pins the
    // line layout and not the number format.
    const std::string locationText = ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(location);
    struct Case {
        const char* what;
        std::vector<PlaceRef> places;
        std::string text;
    };
    // A NamedPlace is written under its name, not its searchText, and a bare Place has no '='. In
    // the third case each CR and LF becomes a space, so the CR LF pair gives two spaces, and a
    // comma inside a field is written as backslash-comma.
    const Case cases[] = {
        {"named, located and bare",
         {std::make_shared<NamedPlace>("search", location, "Home"), std::make_shared<LocatedPlace>("Market", location),
          std::make_shared<Place>("Lake")},
         "Home=" + locationText + "\nMarket=" + locationText + "\nLake\n"},
        {"empty list", {}, ""},
        {"line breaks become blanks",
         {std::make_shared<Place>("Two\nlines\r"),
          std::make_shared<LocatedPlace>("Old\r\ntown", record("Krak\now", 50.06, 19.94, std::string("Main,\nSquare")))},
         "Two lines \nOld  town=50.060000,19.940000,Main\\, Square,Krak ow,,,Poland,PL\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        dispatch(DataAction::updatePlaces{c.places});
        const auto before = state().places;
        dispatch(DataAction::savePlaces{});
        EXPECT_EQ(state().places, before);
        EXPECT_EQ(readFile(listFile("Locations.txt")), c.text);
    }
}

TEST_F(PlacesCasesTest, SavedPlacesReadBack) {
    start();
    auto location = record("Krakow", 50.06, 19.94, std::string("Rynek, Glowny"));
    dispatch(DataAction::updatePlaces{{std::make_shared<NamedPlace>("x", location, "Home"), std::make_shared<Place>("Lake side")}});
    dispatch(DataAction::savePlaces{});
    // The list is emptied before the reload, so the checks see only what was read from the file;
    // the comma in the sublocation must survive the round trip.
    dispatch(DataAction::updatePlaces{{}});
    dispatch(DataAction::reloadPlaces{});
    const auto& places = state().places->places;
    ASSERT_EQ(places.size(), 2u);
    auto named = std::dynamic_pointer_cast<NamedPlace>(places[0]);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "Home");
    EXPECT_EQ(named->location->sublocation, "Rynek, Glowny");
    EXPECT_EQ(places[1]->searchText, "Lake side");
}

TEST_F(PlacesCasesTest, AppendActivePlaceWithNothingActiveChangesNothing) {
    start();
    const DataState before = state();
    // With no search result and a null custom place, the append is a no-op that queues nothing.
    dispatch(DataAction::appendActivePlaceToPlaces{"Home", nullptr});
    EXPECT_EQ(state().places, before.places);
    EXPECT_EQ(state().active, before.active);
    EXPECT_TRUE(dispatched.empty());
    EXPECT_EQ(queue->pendingCount(), 0u);
}

TEST_F(PlacesCasesTest, AppendActivePlaceTitlesTheSearchResultAppendsItAndSavesTheList) {
    start();
    auto found = std::make_shared<LocatedPlace>("Krakow, Poland", record("Krakow", 50.06, 19.94));
    dispatch(DataAction::updateSearchPlaces{{found}});
    dispatch(DataAction::appendActivePlaceToPlaces{"Grandma's", nullptr});

    // The search result object itself is renamed and appended, not a copy. The search is cleared
    // while editing stays active, and the save follows as a queued action after updatePlaces.
    EXPECT_EQ(found->searchText, "Grandma's");  // the object itself
    ASSERT_EQ(state().places->places.size(), 1u);
    EXPECT_EQ(state().places->places[0], found);
    EXPECT_FALSE(state().active->placeSearch);
    EXPECT_TRUE(state().active->imageEditing);
    EXPECT_EQ(dispatchedNames(), std::vector<std::string>{"updatePlaces"});
    queue->drain();
    EXPECT_EQ(dispatchedNames(), (std::vector<std::string>{"updatePlaces", "savePlaces"}));
    EXPECT_EQ(readFile(listFile("Locations.txt")),
              "Grandma's=" + ZVCorvaneStringConversion::srtingRepresentationUsingCorvane(found->location) + "\n");

    // A custom place wins over the search result.
    auto custom = std::make_shared<LocatedPlace>("pin", record("Sopot", 54.44, 18.56));
    // When both a search result and a custom place exist, the custom one is appended and renamed.
    dispatch(DataAction::updateSearchPlaces{{found}});
    dispatch(DataAction::appendActivePlaceToPlaces{"Pier", custom});
    ASSERT_EQ(state().places->places.size(), 2u);
    EXPECT_EQ(state().places->places[1], custom);
    EXPECT_EQ(custom->searchText, "Pier");
}

TEST_F(PlacesCasesTest, LocatedPlaceGoesIntoTheEditedMetadata) {
    start();
    // A place that already has a location goes straight into the metadata, keeping the description
    // and sending no geocoder request.
    dispatch(DataAction::appendUserPlaceToMetadata{std::make_shared<LocatedPlace>("x", record("Krakow", 50.06, 19.94))});
    ASSERT_TRUE(edited());
    ASSERT_TRUE(edited()->metadata()->place);
    EXPECT_EQ(edited()->metadata()->place->city, "Krakow");
    EXPECT_EQ(edited()->metadata()->describe, "Picnic");
    EXPECT_TRUE(geocoder.requests.empty());
}

TEST_F(PlacesCasesTest, TypedPlaceIsResolvedReplacesItsEntryAndGoesIntoTheMetadata) {
    writeListFile("Locations.txt", "Grandma's house\n");
    start();
    // A bare place is geocoded first. The answer dispatches updatePlaceLocation, which replaces
    // the bare list entry with the first result, then appendUserPlaceToMetadata with the located
    // place, then the queued savePlaces.
    dispatch(DataAction::appendUserPlaceToMetadata{std::make_shared<Place>("Grandma's house")});
    ASSERT_EQ(geocoder.requests.size(), 1u);
    EXPECT_EQ(geocoder.requests[0].address, "Grandma's house");
    EXPECT_EQ(geocoder.requests[0].service, 1u);

    geocoder.answer(0, {record("Zakopane", 49.3, 19.95), record("Zakopane", 1.0, 1.0)});
    queue->drain();
    EXPECT_EQ(dispatchedNames(),
              (std::vector<std::string>{"updatePlaceLocation", "appendUserPlaceToMetadata", "savePlaces"}));
    auto resolved = std::dynamic_pointer_cast<LocatedPlace>(state().places->places.at(0));
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->searchText, "Grandma's house");
    EXPECT_EQ(resolved->location->location->latitude, 49.3);
    ASSERT_TRUE(edited()->metadata()->place);
    EXPECT_EQ(edited()->metadata()->place->city, "Zakopane");
    // The saved line now starts with the place text followed by '=', which is 16 characters in
    // all.
    EXPECT_EQ(readFile(listFile("Locations.txt"))->substr(0, 16), "Grandma's house=");
}

TEST_F(PlacesCasesTest, TypedPlaceWithoutResultOrTextChangesNothing) {
    for (const char* text : {"Nowhere", ""}) {
        SCOPED_TRACE(text);
        dispatched.clear();
        geocoder.requests.clear();
        start();
        const DataState before = state();
        dispatch(DataAction::appendUserPlaceToMetadata{std::make_shared<Place>(text)});
        // The answer is given only if a request was sent; either way the two dispatches happen,
        // with no save and no change to the list or the active state.
        if (!geocoder.requests.empty()) geocoder.answer(0, {});
        queue->drain();
        EXPECT_EQ(dispatchedNames(), (std::vector<std::string>{"updatePlaceLocation", "appendUserPlaceToMetadata"}));
        EXPECT_EQ(state().places, before.places);
        EXPECT_EQ(state().active, before.active);
    }
}

TEST_F(PlacesCasesTest, PlaceGeocodedForOneImageIsNotAppliedToAnother) {
    start();
    dispatch(DataAction::appendUserPlaceToMetadata{std::make_shared<Place>("Zakopane")});
    // The selection moves from A to B before the answer.
    dispatch(DataAction::deselectGalleryItems{{itemA}});
    dispatch(DataAction::selectGalleryItems{{itemB}});
    ASSERT_EQ(state().active->imageEditing->sourceItem, itemB);
    const auto recordOfB = edited();

    geocoder.answer(0, {record("Zakopane", 49.3, 19.95)});
    queue->drain();
    EXPECT_EQ(edited(), recordOfB);
    EXPECT_FALSE(edited()->metadata()->place);

    // The same place object, chosen later for B on purpose, is applied.
    auto place = as<DataAction::appendUserPlaceToMetadata>(dispatched.at(1))->place;
    dispatch(DataAction::appendUserPlaceToMetadata{place});
    ASSERT_TRUE(edited()->metadata()->place);
    EXPECT_EQ(edited()->metadata()->place->city, "Zakopane");
}

TEST_F(PlacesCasesTest, OnlyTheNewestGeocodedPlaceIsApplied) {
    start();
    dispatch(DataAction::appendUserPlaceToMetadata{std::make_shared<Place>("Gdansk")});
    dispatch(DataAction::appendUserPlaceToMetadata{std::make_shared<Place>("Sopot")});
    geocoder.answer(1, {record("Sopot", 54.44, 18.56)});
    queue->drain();
    // The older Gdansk request answers last and is dropped, so the metadata keeps Sopot.
    geocoder.answer(0, {record("Gdansk", 54.35, 18.65)});
    queue->drain();
    EXPECT_EQ(edited()->metadata()->place->city, "Sopot");
}

// A place the list holds as bare text, applied to the selected image from the
// gallery's item menu: found, stored with its position and written. One that
// cannot be found tells why nothing was written; one found after the
// selection changed goes into no image.
TEST_F(PlacesCasesTest, ABareStoredPlaceAppliedToTheSelectionIsFoundStoredAndWritten) {
    // There are three bare entries, so Old town is at index 1, and its saved line starts right
    // after the 9-byte first line.
    writeListFile("Locations.txt", "Atlantis\nOld town\nMarket\n");
    for (const fs::path& image : {imageA, imageB})
        fs::copy_file(fs::path(ZT_FIXTURES) / "iptc-only-caption.jpg", image);
    ExifWorker::shared().createTool();
    DataContext c = context();
    auto files = std::make_shared<FileMetadataReader>();
    c.metadataReader = files;
    c.writerServices.tagWriter = &ExifWorker::shared();
    std::vector<WriteReport> reports;
    // Write problems are collected rather than shown, so the test can read the file and the
    // reason.
    c.reportWriteProblems = [&](const WriteReport& report) { reports.push_back(report); };
    start(c);
    const auto before = readFile(imageA);

    PrintLineCapture lines;
    dispatch(DataAction::applyLocation{"Atlantis"});
    ASSERT_EQ(geocoder.requests.size(), 1u);
    EXPECT_EQ(geocoder.requests[0].address, "Atlantis");
    // An empty answer leaves the image bytes unchanged and reports one problem, naming the
    // selected file.
    geocoder.answer(0, {});
    queue->drain();
    EXPECT_EQ(readFile(imageA), before);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].problems.size(), 1u);
    EXPECT_EQ(reports[0].problems[0].file, imageA);
    EXPECT_EQ(reports[0].problems[0].reason, "the place \"Atlantis\" could not be found");
    EXPECT_EQ(lines.lines(), std::vector<std::string>{"Failed to find the place, nothing written: Atlantis"});

    dispatch(DataAction::applyLocation{"Old town"});
    ASSERT_EQ(geocoder.requests.size(), 2u);
    geocoder.answer(1, {record("Krakow", 50.06, 19.94, std::string("Rynek"))});
    queue->drain();
    auto stored = std::dynamic_pointer_cast<LocatedPlace>(state().places->places.at(1));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->searchText, "Old town");
    // The find must return 9, the length of "Atlantis\n": the second line is rewritten in place as
    // text=location.
    EXPECT_EQ(readFile(listFile("Locations.txt"))->find("Old town="), std::string("Atlantis\n").size());
    const auto written = files->readMetadata(imageA);
    ASSERT_TRUE(written && written->place);
    EXPECT_EQ(written->place->city, "Krakow");
    ASSERT_TRUE(written->place->location);
    EXPECT_NEAR(written->place->location->latitude, 50.06, 1e-6);
    // Both fixtures start with the same caption, so B's describe is the value that A must still
    // hold after the place is written.
    EXPECT_EQ(written->describe, files->readMetadata(imageB)->describe);  // the caption stays
    EXPECT_EQ(state().active->justUpdatedGalleryItems.size(), 1u);

    const auto bBefore = readFile(imageB);
    dispatch(DataAction::applyLocation{"Market"});
    ASSERT_EQ(geocoder.requests.size(), 3u);
    // The selection moves to B before the answer arrives: the place is still stored with its
    // location in the list, but B's file is unchanged.
    dispatch(DataAction::selectGalleryItems{GalleryItemSet{itemB}});
    geocoder.answer(2, {record("Gdansk", 54.35, 18.65)});
    queue->drain();
    EXPECT_TRUE(std::dynamic_pointer_cast<LocatedPlace>(state().places->places.at(2)));
    EXPECT_EQ(readFile(imageB), bBefore);
}

}  // namespace
}  // namespace zt::testing
