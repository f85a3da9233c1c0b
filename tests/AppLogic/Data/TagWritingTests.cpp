// Writing tags through the real exiftool into copies of the image fixtures:
// the inspector's save and the quick application of a place or a person.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <tuple>

#include "DataTestSupport.h"
#include "corvane/Conversions.h"
#include "tagging/places/Place.h"
#include "metadata/exiftool/ExifWorker.h"
#include "metadata/reading/ReadImageTagsService.h"
#include "platform/base/ExifDate.h"
#include "platform/base/FileManager.h"
#include "platform/base/PrintLine.h"
#include "platform/fakes/FixedClock.h"

namespace zt::testing {
namespace {

// Folder of the read-only fixture images. Each test copies the files it needs into the harness's
// temporary folder before it writes to them.
const fs::path kFixtures = ZT_FIXTURES;

// Every date in these tests is built here from local wall-clock fields. SetUpTestSuite fixes TZ
// first, so expected instants and the Exif text compared against them come out the same on any
// machine.
TimePoint localTime(int year, int month, int day, int hour, int minute, int second) {
    return localTimePoint(year, month, day, hour, minute, second);
}

// The shared test place: sublocation "Shore", city "Annecy", state "Haute-Savoie", country
// "France" with code "FR", and a location at 45.9, 6.13 with no third value. Tests later check the
// city, the sublocation and the 45.9 latitude in the written files.
std::shared_ptr<ZVCorvane> lakePlace() {
    return ZVCorvane::corvaneUsingSublocation(std::string("Shore"), std::string("Annecy"),
                                              std::string("Haute-Savoie"), std::string("France"), std::string("FR"),
                                              ZVLocation::locationUsing(45.9, 6.13, std::nullopt));
}

// Each test gets a fresh Photos folder in the harness's temp directory and a lazily built reducer
// wired to the shared exiftool worker and the fixed clock. The mutable members below (fileReader,
// master, folder) may be changed by a test before its first reduce.
class TagWriting : public ::testing::Test {
protected:
    // Runs once for the suite. setenv followed by tzset makes the C library use the Berlin zone
    // for all local-time conversions, and the shared exiftool is started before any test writes
    // through it.
    static void SetUpTestSuite() {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
        ExifWorker::shared().createTool();
    }

    void SetUp() override {
        folder = folderAt(h.temp / "Photos", FolderSort::none);
        // Every test starts with an empty Photos folder. Tests that loop over cases remove and
        // recreate it per case, because photo() cannot copy over a name that already exists.
        fs::create_directories(h.temp / "Photos");
        // A fixed instant with a 42 ms part. Any value the writer derives from the clock, such as
        // the names expected after renaming, is therefore the same on every run.
        clock.set(localTime(2024, 3, 1, 12, 0, 0) + std::chrono::milliseconds(42));
    }

    // Built on first use rather than in SetUp. A test can replace fileReader first, as the
    // OneUnreadableFile tests do before any reduce. The shared_ptr is copied into the context
    // once, so a later replacement no longer reaches this reducer.
    DataReducer& reducer() {
        if (!reducer_) {
            DataContext context = h.context();
            context.metadataReader = fileReader;
            context.writerServices.tagWriter = &ExifWorker::shared();
            context.writerServices.clock = &clock;
            // Captures `this`, so the reducer reads `master` at each call; setting it after the
            // reducer exists still takes effect.
            context.masterFolderSettings = [this] { return master; };
            // Every problem report the reducer emits is appended here. Tests compare
            // reports.size() before and after a reduce to count how many reports it produced.
            context.reportWriteProblems = [this](const WriteReport& report) { reports.push_back(report); };
            reducer_ = std::make_unique<DataReducer>(context);
        }
        return *reducer_;
    }

    // A copy of the full fixture with its own date and caption.
    GalleryItemRef photo(const std::string& name, std::optional<TimePoint> date = std::nullopt,
                         std::optional<std::string> caption = std::nullopt) {
        // fs::copy_file with default options throws if the target exists, so each name can be used
        // only once per Photos folder. The photo has the fixture's own values, including the
        // people Ann and Bob the tests expect, unless date or caption override them.
        const fs::path path = h.temp / "Photos" / name;
        fs::copy_file(kFixtures / "exif-iptc-gps.jpg", path);
        std::vector<ETag> tags;
        // Both date tags get the same text, so a check through the reader and a check of the raw
        // CreateDate text expect one value.
        if (date) {
            tags.push_back(ETag::tagUsingName("DateTimeOriginal", formatExifDate(*date)));
            tags.push_back(ETag::tagUsingName("CreateDate", formatExifDate(*date)));
        }
        if (caption) {
            // The caption goes into the IPTC, XMP and EXIF caption tags alike, so no older caption
            // remains in any of them to be read back.
            for (const char* name : {"Caption-Abstract", "Description", "ImageDescription"})
                tags.push_back(ETag::tagUsingName(name, *caption));
        }
        if (!tags.empty()) {
            // EXPECT, not ASSERT: a failed preparation write is reported, but the item is still
            // returned and the test goes on.
            EXPECT_TRUE(ExifWorker::shared().writeTags(tags, path));
        }
        return GalleryItem::make(path, folder);
    }

    // A file exiftool cannot write.
    GalleryItemRef brokenPhoto(const std::string& name) {
        // The text fixture is copied under the requested name, even a .jpg one. Writing to it
        // fails, and the reports test expects such failures to carry a reason beginning "Error: ".
        const fs::path path = h.temp / "Photos" / name;
        fs::copy_file(kFixtures / "not-an-image.txt", path);
        return GalleryItem::make(path, folder);
    }

    std::shared_ptr<const Metadata> fileMetadata(const GalleryItemRef& item) {
        // Goes through the current fileReader. After a test installs OneUnreadableFile, this
        // returns null for that one path.
        return fileReader->readMetadata(item->imageUrl);
    }

    // A state showing `gallery` with `selection` selected and edited from its first item.
    DataState stateWith(const GalleryItems& gallery, const GalleryItemSet& selection,
                        std::function<ReadableMetadataRef(ReadableMetadataRef)> edit = nullptr,
                        SettingsDataRef settings = nullptr) {
        // The recently-tagged folder appears in both lists. The second list holds the disabled
        // items, which is why state.folders->isItemDisabled(recentlyTagged) is true in every state
        // built here.
        auto recent = folderAt("", FolderSort::none, FolderType::recentlyTagged);
        auto folders = std::make_shared<const FoldersData>(FoldersData::Items{recent, folder}, FoldersData::Items{recent});
        ImageEditingDataRef editing;
        // The editing record comes from the first element of the set, not necessarily the first
        // gallery item. With an empty selection the state has no editing record at all.
        if (!selection.empty()) {
            // The record is read from the file, so an edit changes only the field it sets: for
            // example, people stay Ann and Bob when only the description is edited.
            auto metadata = fileReader->read((*selection.begin())->imageUrl);
            if (edit) metadata = edit(metadata);
            editing = std::make_shared<const ImageEditingData>(*selection.begin(), metadata);
        }
        // Default settings: jpg only, with the two flags false. renaming() sets the third
        // argument, and the backup test sets the second.
        if (!settings) {
            settings = std::make_shared<const SettingsData>(
                std::make_shared<const ImageFileSettingsData>(std::vector<ImageType>{ImageType::jpg}, false, false),
                false, nullptr, std::make_shared<const RecentlyUsedNLTTags>(), true);
        }
        // Nothing is tagged yet and no describe panel or place search is active, so each test sees
        // only the effect of its own reduce.
        return DataState(folders, std::make_shared<const GalleryData>(gallery),
                         std::make_shared<const GlobalImagesData>(true, MetadataDetector{}, GalleryItemSet{}),
                         std::make_shared<const ActiveData>(folder, selection, nullptr, editing, nullptr,
                                                            GalleryItemSet{}),
                         std::make_shared<const PlacesData>(), std::make_shared<const PeopleData>(), settings);
    }

    static SettingsDataRef renaming() {
        // Same as the default settings except the third ImageFileSettingsData argument. With it, a
        // written file with a date takes a name such as "(2001-01-01)042.jpg".
        return std::make_shared<const SettingsData>(
            std::make_shared<const ImageFileSettingsData>(std::vector<ImageType>{ImageType::jpg}, false, true), false,
            nullptr, std::make_shared<const RecentlyUsedNLTTags>(), true);
    }

    Harness h;
    std::shared_ptr<FolderItem> folder;
    FixedClock clock;
    std::shared_ptr<MetadataReader> fileReader = std::make_shared<FileMetadataReader>();
    // Collects the printed lines for the whole test, so messages such as the read-only failure can
    // be checked after the reduce.
    PrintLineCapture lines;
    // Left empty unless a test sets a master folder, since the reducer reads it through the lambda
    // above.
    std::optional<ZDMasterFolderSettings> master;
    // Cleared by a test between cases when it loops, so each case sees only its own reports.
    std::vector<WriteReport> reports;

private:
    // Reached only through reducer(), which builds it on first use.
    std::unique_ptr<DataReducer> reducer_;
};

TEST_F(TagWriting, ASavedPlaceKeepsEachImagesOwnDateAndCaption) {
    // The three files differ in date and caption. The edit is made on the first selected item's
    // record, yet the saved values must not carry that item's date or caption into the other two.
    const auto a = photo("a.jpg", localTime(2001, 1, 1, 10, 0, 0), "First");
    const auto b = photo("b.jpg", localTime(2002, 2, 2, 11, 0, 0), "Second");
    const auto c = photo("c.jpg", localTime(2003, 3, 3, 12, 0, 0), "Third");
    auto place = std::make_shared<const LocatedPlace>("Lake", lakePlace());
    const DataState state = stateWith({a, b, c}, {a, b, c},
                                      [&](ReadableMetadataRef m) { return m->withPlace(place, std::nullopt); });

    // The action name's spelling is the one the library defines; the test passes it as it stands.
    const DataState next = reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, state);
    // All three are written and listed in gallery order.
    EXPECT_EQ(names(next.active->justUpdatedGalleryItems), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    const std::vector<std::pair<GalleryItemRef, std::pair<TimePoint, std::string>>> expected = {
        {a, {localTime(2001, 1, 1, 10, 0, 0), "First"}},
        {b, {localTime(2002, 2, 2, 11, 0, 0), "Second"}},
        {c, {localTime(2003, 3, 3, 12, 0, 0), "Third"}},
    };
    // Each file must keep its own date and caption and gain the lake place. Its people are the
    // fixture's own Ann and Bob.
    for (const auto& [item, values] : expected) {
        SCOPED_TRACE(item->imageUrl.filename().string());
        const auto written = fileMetadata(item);
        EXPECT_EQ(written->date, values.first);
        EXPECT_EQ(written->describe, values.second);
        ASSERT_TRUE(written->place);
        EXPECT_EQ(written->place->city, "Annecy");
        EXPECT_EQ(written->place->sublocation, "Shore");
        ASSERT_TRUE(written->place->location);
        EXPECT_NEAR(written->place->location->latitude, 45.9, 1e-6);
        EXPECT_EQ(written->people, (std::vector<std::string>{"Ann", "Bob"}));
    }
}

TEST_F(TagWriting, AClearedFieldIsWrittenAsADeletion) {
    // b starts with a caption of its own, so the check shows that an emptied field removes the
    // caption from every selected file. Untouched fields (date, people) keep their file values.
    const auto a = photo("a.jpg");
    const auto b = photo("b.jpg", std::nullopt, "Kept elsewhere");
    const DataState state = stateWith({a, b}, {a, b}, [](ReadableMetadataRef m) {
        return m->withDescription(std::string());
    });
    reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, state);
    for (const auto& item : {a, b}) {
        const auto written = fileMetadata(item);
        // The streamed message is built only when the check fails, and that happens only when
        // describe holds a non-empty value.
        EXPECT_FALSE(written->describe && !written->describe->empty()) << *written->describe;
        EXPECT_TRUE(written->date);
        EXPECT_EQ(written->people, (std::vector<std::string>{"Ann", "Bob"}));
    }
}

TEST_F(TagWriting, ACitySavedIntoAHeicWithoutMetadataIsKept) {
    // A HEIC copy with no metadata at all. The city must be written and read back even though the
    // file had no place fields before.
    const fs::path path = h.temp / "Photos" / "bare.heic";
    fs::copy_file(kFixtures / "no-metadata.heic", path);
    const auto item = GalleryItem::make(path, folder);
    const DataState state =
        stateWith({item}, {item}, [](ReadableMetadataRef m) { return m->withCity("Annecy"); });
    reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, state);
    const auto written = fileMetadata(item);
    ASSERT_TRUE(written->place);
    EXPECT_EQ(written->place->city, "Annecy");
}

TEST_F(TagWriting, AfterASaveTheWrittenItemsMoveToTheEndUnderTheirNewNamesAndAFailedOneStays) {
    // Four items with renaming on. Three are selected, one of them broken, and d is in the gallery
    // but not selected. Only a and c have dates, so only they get dated names.
    const auto a = photo("a.jpg", localTime(2001, 1, 1, 10, 0, 0));
    const auto broken = brokenPhoto("b.jpg");
    const auto c = photo("c.jpg", localTime(2003, 3, 3, 12, 0, 0));
    const auto d = photo("d.jpg");
    const DataState state = stateWith({a, broken, c, d}, {a, broken, c},
                                      [](ReadableMetadataRef m) { return m->withPeople(std::vector<std::string>{"Eve"}); },
                                      renaming());

    const DataState next = reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, state);
    // Failed and untouched items keep their places at the front, and the written ones follow in
    // their old order under their new names.
    EXPECT_EQ(names(next.gallery->items),
              (std::vector<std::string>{"b.jpg", "d.jpg", "(2001-01-01)042.jpg", "(2003-03-03)042.jpg"}));
    // No item may still point at a path that renaming removed.
    for (const auto& item : next.gallery->items) EXPECT_TRUE(fs::exists(item->imageUrl)) << item->imageUrl;
    // The one that could not be saved stays selected with the typed values.
    EXPECT_EQ(names(next.active->galleryItems), std::vector<std::string>{"b.jpg"});
    ASSERT_TRUE(next.active->imageEditing);
    EXPECT_EQ(next.active->imageEditing->sourceItem, broken);
    EXPECT_EQ(next.active->imageEditing->metadata->metadata()->people, std::vector<std::string>{"Eve"});
    EXPECT_EQ(names(next.active->justUpdatedGalleryItems),
              (std::vector<std::string>{"(2001-01-01)042.jpg", "(2003-03-03)042.jpg"}));
    EXPECT_EQ(next.globalImages->taggedItems, next.active->justUpdatedGalleryItems);
    EXPECT_FALSE(next.folders->isItemDisabled(FolderType::recentlyTagged));
    EXPECT_TRUE(state.folders->isItemDisabled(FolderType::recentlyTagged));
    // Tagged items are hidden: only the untouched and the failed item are shown.
    EXPECT_EQ(names(next.displayedGalleryItems), (std::vector<std::string>{"b.jpg", "d.jpg"}));
    // items[2] is the renamed a: its people were replaced by the edited list, not merged with the
    // fixture's.
    EXPECT_EQ(fileMetadata(next.gallery->items[2])->people, std::vector<std::string>{"Eve"});
}

// `state` with the free-text panel holding `describe`.
DataState withDescribe(const DataState& state, DescribeDataRef describe) {
    // Returns a copy of `state` in which only the describe panel differs; every other part keeps
    // the same shared object.
    const auto& a = *state.active;
    return DataState(state.folders, state.gallery, state.globalImages,
                     std::make_shared<const ActiveData>(a.folder, a.galleryItems, std::move(describe), a.imageEditing,
                                                        a.placeSearch, a.justUpdatedGalleryItems),
                     state.places, state.people, state.settings);
}

std::optional<std::string> tagText(const GalleryItemRef& item, const std::string& name) {
    // Reads the raw tag text straight from the file, bypassing fileReader, and gives nullopt when
    // the tag is absent. Tests use it to check the exact Exif text.
    auto tags = ReadImageTagsService(item->imageUrl.string()).readTags();
    auto it = tags.find(name);
    if (it == tags.end()) return std::nullopt;
    return it->second.stringValue();
}

TEST_F(TagWriting, FreeTextKeepsThePeopleAndTheTimeOfDayItDidNotGive) {
    // Nobody in the sentence is in a list yet: no person is recognised.
    const auto a = photo("a.jpg", localTime(2019, 7, 2, 11, 21, 0));
    const std::string sentence = "Anna and Bob in Wien on 4 July 2019";
    // Runs once with people unset and once with an empty list. In both, the file's Ann and Bob
    // must stay and their source must remain the file.
    for (const auto& people : {std::optional<std::vector<std::string>>{}, std::optional(std::vector<std::string>{})}) {
        DataState state = withDescribe(stateWith({a}, {a}), std::make_shared<const DescribeData>(
                                                                 sentence, nullptr, localTime(2019, 7, 4, 0, 0, 0), people));
        // Applying the description only changes the editing record; the save below writes it to
        // the file.
        state = reducer().reduce(DataAction::applyImageDescription{}, state);
        const auto& edited = *state.active->imageEditing->metadata;
        EXPECT_EQ(edited.metadata()->people, (std::vector<std::string>{"Ann", "Bob"}));
        EXPECT_EQ(edited.source().people, DataSource::file);
        reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, state);

        const auto written = fileMetadata(a);
        EXPECT_EQ(written->describe, sentence);
        EXPECT_EQ(written->people, (std::vector<std::string>{"Ann", "Bob"}));
        EXPECT_EQ(written->date, localTime(2019, 7, 4, 11, 21, 0));
        // The raw text is checked too: "2019:07:04 11:21:00" is the Exif form of the expected
        // local time.
        EXPECT_EQ(tagText(a, "CreateDate"), "2019:07:04 11:21:00");
    }
}

TEST_F(TagWriting, ADateTypedInTheInspectorKeepsEachImagesTimeOfDayUnlessATimeIsTyped) {
    struct Case {
        const char* typed;
        TimePoint first, second;
    };
    // A date-only text gives each image the typed day at its own time: a stays at 11:21:00, and b,
    // dated 2018, moves to 4 July 2019 at 18:05:09. A typed time, as in "7/4/19 14:30", sets both
    // to 14:30:00.
    const std::vector<Case> cases = {
        {"Jul 4, 2019", localTime(2019, 7, 4, 11, 21, 0), localTime(2019, 7, 4, 18, 5, 9)},
        {"7/4/19", localTime(2019, 7, 4, 11, 21, 0), localTime(2019, 7, 4, 18, 5, 9)},
        {"7/4/19 14:30", localTime(2019, 7, 4, 14, 30, 0), localTime(2019, 7, 4, 14, 30, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Cleared per case because photo() cannot copy over a.jpg and b.jpg left by the previous
        // case.
        fs::remove_all(h.temp / "Photos");
        fs::create_directories(h.temp / "Photos");
        const auto a = photo("a.jpg", localTime(2019, 7, 2, 11, 21, 0));
        const auto b = photo("b.jpg", localTime(2018, 1, 1, 18, 5, 9));
        const DataState state =
            stateWith({a, b}, {a, b}, [&](ReadableMetadataRef m) { return m->withDateText(c.typed); });
        ASSERT_TRUE(state.active->imageEditing->metadata);
        reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, state);
        EXPECT_EQ(fileMetadata(a)->date, c.first);
        EXPECT_EQ(fileMetadata(b)->date, c.second);
        // b's raw CreateDate must match the formatted expected time exactly, not only as a parsed
        // instant.
        EXPECT_EQ(tagText(b, "CreateDate"), formatExifDate(c.second));
    }
}

TEST_F(TagWriting, APlaceWithoutItsOwnTimeLeavesTheFilesGpsTimeAlone) {
    // Every way a place reaches the inspector: none carries a photo's time.
    const auto fromList = [&] {
        // One line in the places file describes the same lake place, which is then loaded through
        // the reducer as the program would load it.
        fs::create_directories(h.settingsFolder);
        std::ofstream(h.settingsFolder / "Locations.txt") << "Lake shore=45.9,6.13,Shore,Annecy,Haute-Savoie,,France,FR\n";
        const auto places = reducer().loadPlaces("Locations.txt")->places;
        EXPECT_EQ(places.size(), 1u);
        auto place = places.empty() ? nullptr : std::dynamic_pointer_cast<const LocatedPlace>(places.front());
        // Shown in a list before it is picked.
        if (place) place->description();
        return place;
    };
    const auto fromSearch = [] {
        // The address carries only a coordinate, a locality and a country.
        GeocoderAddress address;
        address.coordinate = {45.9, 6.13};
        address.locality = "Annecy";
        address.country = "France";
        return std::make_shared<const LocatedPlace>("Annecy", ZVCorvaneBrellConvertion::corvaneUsingAddress(address));
    };
    // Recently used tags store their places and read them back on the next start.
    const auto stored = [](const std::shared_ptr<const LocatedPlace>& place) {
        // An encode and decode round trip, as the recently used tags do between runs.
        OrderedJson json;
        place->encode(json);
        return std::shared_ptr<const LocatedPlace>(LocatedPlace::decode(json).place);
    };
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<const LocatedPlace>()>>> cases = {
        {"picked on the map", [] { return std::make_shared<const LocatedPlace>("", lakePlace()); }},
        {"from the places list", fromList},
        {"from the search", fromSearch},
        {"from the places list, stored", [&] { return stored(fromList()); }},
        {"from the search, stored", [&] { return stored(fromSearch()); }},
    };
    // Each case starts from two fresh copies of the fixture: one keeps the fixture's GPS time, and
    // one has it removed.
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        fs::remove_all(h.temp / "Photos");
        fs::create_directories(h.temp / "Photos");
        const auto timed = photo("timed.jpg");
        const auto untimed = photo("untimed.jpg");
        ASSERT_TRUE(ExifWorker::shared().writeTags({ETag::tagUsingName("GPSTimeStamp", std::string())},
                                                   untimed->imageUrl));
        ASSERT_FALSE(tagText(untimed, "GPSTimeStamp"));
        const auto place = make();
        // Each way of making a place must yield coordinates. Otherwise the case would not exercise
        // writing a location at all.
        ASSERT_TRUE(place && place->location && place->location->location);
        const DataState state = stateWith({timed, untimed}, {timed, untimed},
                                          [&](ReadableMetadataRef m) { return m->withPlace(place, std::nullopt); });
        reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, state);

        // The save must neither add a GPS time where there was none nor replace the fixture's
        // "10:11:12", while both files still get the latitude.
        EXPECT_FALSE(tagText(untimed, "GPSTimeStamp"));
        EXPECT_EQ(tagText(timed, "GPSTimeStamp"), "10:11:12");
        for (const auto& item : {timed, untimed}) {
            const auto written = fileMetadata(item);
            ASSERT_TRUE(written->place && written->place->location);
            EXPECT_NEAR(written->place->location->latitude, 45.9, 1e-6);
        }
    }
}

TEST_F(TagWriting, ImagesThatCouldNotBeSavedAreSavedByTheNextSave) {
    const auto a = photo("a.jpg");
    const auto broken = brokenPhoto("b.jpg");
    const DataState state = stateWith({a, broken}, {a, broken},
                                      [](ReadableMetadataRef m) { return m->withDescription(std::string("Typed once")); });
    // The broken item fails and produces one report. It stays selected along with its editing
    // record holding "Typed once".
    const DataState next = reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, state);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(names(next.active->galleryItems), std::vector<std::string>{"b.jpg"});

    // The problem is mended: the file is a photo again.
    fs::remove(broken->imageUrl);
    // A real image now sits at the same path, so the GalleryItem still in `next` points at a
    // writable file.
    fs::copy_file(kFixtures / "exif-iptc-gps.jpg", broken->imageUrl);
    // The second save starts from `next`, whose editing record still holds the typed text. It
    // writes that text without producing another report, then clears the selection and the editing
    // record.
    const DataState again = reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, next);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(fileMetadata(broken)->describe, "Typed once");
    EXPECT_TRUE(again.active->galleryItems.empty());
    EXPECT_FALSE(again.active->imageEditing);
    EXPECT_EQ(names(again.active->justUpdatedGalleryItems), std::vector<std::string>{"b.jpg"});
}

TEST_F(TagWriting, AReadOnlyFileIsReportedAndTheOthersAreSaved) {
    const auto a = photo("a.jpg");
    const auto locked = photo("locked.jpg");
    const auto c = photo("c.jpg");
    // Read permission only, for everyone: the write is refused, and the file's bytes must stay as
    // they were.
    fs::permissions(locked->imageUrl, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto before = readFile(locked->imageUrl);
    const DataState state = stateWith({a, locked, c}, {a, locked, c}, [](ReadableMetadataRef m) {
        return m->withDescription(std::string("Saved"));
    });

    const DataState next = reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, state);
    EXPECT_EQ(readFile(locked->imageUrl), before);
    // The printed line names the reason and the path.
    EXPECT_TRUE(lines.contains("Exiftool: failed to write metadata: the file is read-only: " +
                               locked->imageUrl.string()));
    EXPECT_EQ(fileMetadata(a)->describe, "Saved");
    EXPECT_EQ(fileMetadata(c)->describe, "Saved");
    // As in the renaming test, the failed item comes first and the written ones follow in their
    // old order; here no name changes.
    EXPECT_EQ(names(next.gallery->items), (std::vector<std::string>{"locked.jpg", "a.jpg", "c.jpg"}));
    EXPECT_EQ(names(next.active->justUpdatedGalleryItems), (std::vector<std::string>{"a.jpg", "c.jpg"}));
}

TEST_F(TagWriting, ASaveThroughALinkWritesThePhotoAndKeepsTheLink) {
    const auto target = photo("target.jpg");
    const fs::path linkPath = h.temp / "Photos" / "link.jpg";
    // A relative link target is resolved from the link's own folder, so it points at
    // Photos/target.jpg.
    fs::create_symlink("target.jpg", linkPath);
    const auto link = GalleryItem::make(linkPath, folder);
    const DataState state = stateWith({link}, {link}, [](ReadableMetadataRef m) {
        return m->withDescription(std::string("Through the link"));
    });

    const DataState next = reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, state);
    EXPECT_EQ(names(next.active->justUpdatedGalleryItems), std::vector<std::string>{"link.jpg"});
    // symlink_status does not follow the link, so this checks that link.jpg itself is still a link
    // after the write.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(linkPath)));
    // The data lands in the target file, while the updated list keeps the link's name.
    EXPECT_EQ(fileMetadata(target)->describe, "Through the link");
}

TEST_F(TagWriting, ASaveWithoutAnEditingRecordPrintsAndChangesNothing) {
    const auto a = photo("a.jpg");
    // With an empty selection no editing record is built. The active data is then replaced so that
    // a is selected but there is still no record to save from.
    DataState state = stateWith({a}, {});
    state = DataState(state.folders, state.gallery, state.globalImages,
                      std::make_shared<const ActiveData>(folder, GalleryItemSet{a}, nullptr, nullptr, nullptr,
                                                         GalleryItemSet{}),
                      state.places, state.people, state.settings);
    const DataState next = reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, state);
    // shared_ptr equality compares pointers: the reducer must hand back the very same active and
    // gallery objects.
    EXPECT_EQ(next.active, state.active);
    EXPECT_EQ(next.gallery, state.gallery);
    ASSERT_FALSE(lines.lines().empty());
    // rfind(prefix, 0) == 0 is a starts-with test on the last printed line.
    EXPECT_EQ(lines.lines().back().rfind("Failed to create metadata writer for active state: <ActiveData", 0), 0u);
}

TEST_F(TagWriting, ApplyingAPersonTheFileHoldsKeepsOneAndTheFilesDateAndCaption) {
    // Both files have their own date and caption, and the state's editing record holds an unsaved
    // description for a.
    const auto a = photo("a.jpg", localTime(2001, 1, 1, 10, 0, 0), "First");
    const auto b = photo("b.jpg", localTime(2002, 2, 2, 11, 0, 0), "Second");
    // The inspector shows a's values with an unsaved edit.
    const DataState state = stateWith({a, b}, {a, b}, [](ReadableMetadataRef m) {
        return m->withDescription(std::string("not saved"));
    });

    // The second apply starts from the state the first one returned. Ann, already in the file, is
    // not added again; Cid is appended after the fixture's Ann and Bob.
    const DataState next = reducer().reduce(DataAction::applyPeople{"Ann"}, state);
    const DataState again = reducer().reduce(DataAction::applyPeople{"Cid"}, next);
    EXPECT_EQ(fileMetadata(a)->people, (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    EXPECT_EQ(fileMetadata(a)->date, localTime(2001, 1, 1, 10, 0, 0));
    // The unsaved "not saved" text is not written. Applying a person writes only the people, and
    // the other fields keep their file values.
    EXPECT_EQ(fileMetadata(a)->describe, "First");
    EXPECT_EQ(fileMetadata(b)->describe, "Second");
    EXPECT_EQ(fileMetadata(b)->date, localTime(2002, 2, 2, 11, 0, 0));

    // The editing record shows a's own merged values, every source the file's.
    ASSERT_TRUE(again.active->imageEditing);
    EXPECT_EQ(again.active->imageEditing->sourceItem, a);
    const auto& shown = *again.active->imageEditing->metadata;
    EXPECT_EQ(shown.metadata()->describe, "First");
    EXPECT_EQ(shown.metadata()->people, (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    EXPECT_EQ(shown.source(), MetadataSource{});
    // The selection and the tagged items both cover a and b after the two applies.
    EXPECT_EQ(names(again.active->galleryItems), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(names(again.globalImages->taggedItems), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_FALSE(again.folders->isItemDisabled(FolderType::recentlyTagged));
}

TEST_F(TagWriting, ApplyingAPersonKeepsWindows1252TextOfOldIptc) {
    // Unmarked IPTC holding "–" and "€" in Windows-1252.
    const fs::path path = h.temp / "Photos" / "old.jpg";
    // The byte encoding is described in the comment above; the expected strings below are the
    // decoded text.
    fs::copy_file(kFixtures / "iptc-cp1252-euro.jpg", path);
    const auto old = GalleryItem::make(path, folder);
    EXPECT_EQ(fileMetadata(old)->people, (std::vector<std::string>{"Straße – 5€", "Bob"}));

    // Applying a person rewrites the file. The older IPTC text in people, caption and city must
    // read back the same afterwards, with Ann appended.
    reducer().reduce(DataAction::applyPeople{"Ann"}, stateWith({old}, {old}));
    const auto after = fileMetadata(old);
    EXPECT_EQ(after->people, (std::vector<std::string>{"Straße – 5€", "Bob", "Ann"}));
    EXPECT_EQ(after->describe, "Straße – 5€");
    ASSERT_TRUE(after->place);
    EXPECT_EQ(after->place->city, "Straße – 5€");
}

// Reads like the program, except that one file cannot be read as an image.
class OneUnreadableFile final : public MetadataReader {
public:
    // Wraps a FileMetadataReader and differs from it only for `unreadable`.
    explicit OneUnreadableFile(fs::path unreadable) : unreadable_(std::move(unreadable)) {}
    // Only readMetadata is affected. read() below still builds the editing record for that file,
    // so the reducer reaches the point where it reads the file before writing.
    std::shared_ptr<const Metadata> readMetadata(const fs::path& image) override {
        return image == unreadable_ ? nullptr : files_.readMetadata(image);
    }
    ReadableMetadataRef read(const fs::path& image) override { return files_.read(image); }

private:
    fs::path unreadable_;
    // Does the real reading for every other call.
    FileMetadataReader files_;
};

TEST_F(TagWriting, AnApplyLeavesAFileItCannotReadUntouched) {
    const auto a = photo("a.jpg", localTime(2001, 1, 1, 10, 0, 0), "First");
    const auto b = photo("b.jpg", localTime(2002, 2, 2, 11, 0, 0), "Second");
    const auto before = readFile(a->imageUrl);
    // Replaced before the first reducer() call in this test, so the reducer gets this reader.
    fileReader = std::make_shared<OneUnreadableFile>(a->imageUrl);
    const DataState state = stateWith({a, b}, {a, b});

    PrintLineCapture capture;
    // Cid must reach b, while a, whose metadata reads as null, is neither written nor changed.
    reducer().reduce(DataAction::applyPeople{"Cid"}, state);
    // Written, its file's keywords would have become "Cid" alone.
    EXPECT_EQ(readFile(a->imageUrl), before);
    EXPECT_TRUE(capture.contains("Failed to read metadata, image not written: " + a->imageUrl.string()));
    // A fresh reader, since fileReader now fails on a.
    FileMetadataReader files;
    EXPECT_EQ(files.readMetadata(b->imageUrl)->people, (std::vector<std::string>{"Ann", "Bob", "Cid"}));
    // A file that is no image reads as none, not as an empty record.
    EXPECT_FALSE(files.readMetadata(kFixtures / "not-an-image.txt"));
    EXPECT_TRUE(files.readMetadata(a->imageUrl));
}

TEST_F(TagWriting, EveryFileASaveOrApplyFallsShortOnIsReportedOnceWithItsReason) {
    // Installed before this test first calls reducer(), so every case uses it. Only the file named
    // unreadable.jpg is affected.
    fileReader = std::make_shared<OneUnreadableFile>(h.temp / "Photos" / "unreadable.jpg");
    // A taken name: the file is written, then cannot take its new name.
    fs::copy_file(kFixtures / "exif-iptc-gps.jpg", h.temp / "Photos" / "(2001-01-01)042.jpg");
    const auto edit = [](ReadableMetadataRef m) { return m->withDescription(std::string("New")); };
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::function<GalleryItemRef(const std::string&)> make;
        std::optional<DataAction> action;  // the inspector's save when none
        SettingsDataRef settings;
        // Expected problems: file, the reason's start, written.
        std::vector<std::tuple<std::string, std::string, bool>> problems;
    };
    const auto plain = [&](const std::string& name) { return photo(name); };
    const auto lockedOrPlain = [&](const std::string& name) {
        auto item = photo(name);
        // The prefix test picks only the locked files, and owner_read alone makes them read-only.
        if (name.rfind("locked", 0) == 0) fs::permissions(item->imageUrl, fs::perms::owner_read);
        return item;
    };
    const auto dated = [&](const std::string& name) {
        // free.jpg gets a 2002 date, so its new name does not collide and it is renamed without a
        // problem.
        return photo(name, name == "taken.jpg" ? localTime(2001, 1, 1, 9, 0, 0) : localTime(2002, 2, 2, 9, 0, 0));
    };
    const auto brokenOrPlain = [&](const std::string& name) {
        return name == "broken.txt" ? brokenPhoto(name) : photo(name);
    };
    // Photos is not cleared between cases. Every case therefore uses file names of its own so that
    // photo() never copies over an existing file.
    const Case cases[] = {
        {"read-only on save", {"s1.jpg", "locked-s.jpg", "s2.jpg"}, lockedOrPlain, std::nullopt, nullptr,
         {{"locked-s.jpg", "the file is read-only", false}}},
        {"read-only on apply", {"locked-a.jpg", "a1.jpg"}, lockedOrPlain, DataAction::applyPeople{"Ann"}, nullptr,
         {{"locked-a.jpg", "the file is read-only", false}}},
        {"unreadable on apply", {"unreadable.jpg", "u1.jpg"}, plain, DataAction::applyPeople{"Ann"}, nullptr,
         {{"unreadable.jpg", "the file could not be read", false}}},
        {"refused by exiftool", {"broken.txt", "b1.jpg"}, brokenOrPlain, std::nullopt, nullptr,
         {{"broken.txt", "Error: ", false}}},
        {"new name taken", {"taken.jpg", "free.jpg"}, dated, std::nullopt, renaming(),
         {{"taken.jpg", "not renamed or moved: a file of that name is already there", true}}},
        {"all written", {"w1.jpg", "w2.jpg"}, plain, std::nullopt, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GalleryItems gallery;
        for (const auto& file : c.files) gallery.push_back(c.make(file));
        const DataState state =
            stateWith(gallery, GalleryItemSet(gallery.begin(), gallery.end()), edit, c.settings);
        // Cleared per case, so each case's checks see only the reports from its own reduce.
        reports.clear();
        // A case without an action runs the inspector's save.
        reducer().reduce(c.action.value_or(DataAction::saveMetedataToSelectedGalleryItems{}), state);
        if (c.problems.empty()) {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        ASSERT_EQ(reports.size(), 1u);
        // files counts every file the action covered, not just the ones with problems.
        EXPECT_EQ(reports[0].files, c.files.size());
        ASSERT_EQ(reports[0].problems.size(), c.problems.size());
        for (std::size_t i = 0; i < c.problems.size(); ++i) {
            const auto& [file, reason, written] = c.problems[i];
            const FileWriteProblem& problem = reports[0].problems[i];
            EXPECT_EQ(problem.file, h.temp / "Photos" / file);
            // Only the start of the reason is fixed; the rest may carry details such as the path
            // or exiftool's message.
            EXPECT_EQ(problem.reason.rfind(reason, 0), 0u) << problem.reason;
            EXPECT_EQ(problem.written, written);
        }
    }
}

TEST_F(TagWriting, ApplyingAnUnknownPlaceNameChangesNoByte) {
    const auto a = photo("a.jpg");
    const auto b = photo("b.jpg", std::nullopt, "Second");
    // Whole-file byte snapshots, compared after the unknown names below to show that nothing was
    // written.
    const auto before = std::vector<std::optional<std::string>>{readFile(a->imageUrl), readFile(b->imageUrl)};
    DataState state = stateWith({a, b}, {a, b});
    // Two places are known: a NamedPlace "Lake" and a LocatedPlace "Beach".
    state = DataState(state.folders, state.gallery, state.globalImages, state.active,
                      std::make_shared<const PlacesData>(std::vector<PlaceRef>{
                          std::make_shared<NamedPlace>("Lake", lakePlace(), "Lake"),
                          std::make_shared<LocatedPlace>("Beach", lakePlace())}),
                      state.people, state.settings);
    // "lake" differs from "Lake" only in case. Both names must leave the state objects and the
    // files untouched.
    for (const char* name : {"Nowhere", "lake"}) {
        const DataState next = reducer().reduce(DataAction::applyLocation{name}, state);
        EXPECT_EQ(next.active, state.active);
        EXPECT_EQ(next.globalImages, state.globalImages);
    }
    EXPECT_EQ(readFile(a->imageUrl), before[0]);
    EXPECT_EQ(readFile(b->imageUrl), before[1]);

    // The exact name does apply. b gains the city but keeps its own caption and the fixture's
    // people.
    reducer().reduce(DataAction::applyLocation{"Lake"}, state);
    const auto written = fileMetadata(b);
    ASSERT_TRUE(written->place);
    EXPECT_EQ(written->place->city, "Annecy");
    EXPECT_EQ(written->describe, "Second");
    EXPECT_EQ(written->people, (std::vector<std::string>{"Ann", "Bob"}));
}

TEST_F(TagWriting, AnAppliedPlaceReplacesTheFilesPlaceWhole) {
    const auto a = photo("a.jpg");
    // Precondition: the fixture has a place with coordinates, so their absence after the apply
    // shows the whole place was replaced.
    ASSERT_TRUE(fileMetadata(a)->place && fileMetadata(a)->place->location);
    DataState state = stateWith({a}, {a});
    // A place with only a city and no location.
    auto town = ZVCorvane::corvaneUsingSublocation(std::nullopt, std::string("Lyon"), std::nullopt, std::nullopt,
                                                   std::nullopt, nullptr);
    state = DataState(state.folders, state.gallery, state.globalImages, state.active,
                      std::make_shared<const PlacesData>(std::vector<PlaceRef>{
                          std::make_shared<NamedPlace>("Town", town, "Town")}),
                      state.people, state.settings);
    // The written place must be the Town place alone. Sublocation, state, country and location
    // from the fixture are all gone, while the date is untouched.
    reducer().reduce(DataAction::applyLocation{"Town"}, state);
    const auto written = fileMetadata(a);
    ASSERT_TRUE(written->place);
    EXPECT_EQ(written->place->city, "Lyon");
    EXPECT_FALSE(written->place->sublocation);
    EXPECT_FALSE(written->place->state);
    EXPECT_FALSE(written->place->country);
    EXPECT_FALSE(written->place->location);
    EXPECT_TRUE(written->date);
}

TEST_F(TagWriting, ApplyingWithRenamingLeavesNoStalePath) {
    const auto a = photo("a.jpg", localTime(2001, 1, 1, 10, 0, 0));
    const auto b = photo("b.jpg", localTime(2002, 2, 2, 11, 0, 0));
    const auto broken = brokenPhoto("c.jpg");
    const auto d = photo("d.jpg");
    // No edit here, so the editing record is built from the set's first item. Three items are
    // selected, one of them broken, and d is not selected.
    const DataState state = stateWith({a, b, broken, d}, {a, b, broken}, nullptr, renaming());
    const DataState next = reducer().reduce(DataAction::applyRelationship{"Mother"}, state);

    // Unlike a save, the apply keeps the gallery order: the two renamed files stay at the front,
    // followed by the broken c and the unselected d.
    EXPECT_EQ(names(next.gallery->items),
              (std::vector<std::string>{"(2001-01-01)042.jpg", "(2002-02-02)042.jpg", "c.jpg", "d.jpg"}));
    // Gathers every path the new state holds — gallery, selection, tagged items and the editing
    // record's source — so that none is left pointing at a name renaming removed.
    GalleryItems every = next.gallery->items;
    every.insert(every.end(), next.active->galleryItems.begin(), next.active->galleryItems.end());
    every.insert(every.end(), next.globalImages->taggedItems.begin(), next.globalImages->taggedItems.end());
    every.push_back(next.active->imageEditing->sourceItem);
    for (const auto& item : every) EXPECT_TRUE(fs::exists(item->imageUrl)) << item->imageUrl;
    // The failed item stays selected but is not tagged.
    EXPECT_EQ(names(next.active->galleryItems),
              (std::vector<std::string>{"(2001-01-01)042.jpg", "(2002-02-02)042.jpg", "c.jpg"}));
    EXPECT_EQ(names(next.globalImages->taggedItems),
              (std::vector<std::string>{"(2001-01-01)042.jpg", "(2002-02-02)042.jpg"}));
    // items[1] is the renamed b: the relationship was added to the fixture's people.
    EXPECT_EQ(fileMetadata(next.gallery->items[1])->people, (std::vector<std::string>{"Ann", "Bob", "Mother"}));
}

TEST_F(TagWriting, AnItemTaggedEarlierAndRenamedNowLeavesNoStalePathInTheTaggedItems) {
    const std::vector<std::pair<const char*, DataAction>> actions = {
        {"save", DataAction::saveMetedataToSelectedGalleryItems{}},
        {"apply", DataAction::applyPeople{"Eve"}},
    };
    // The same check runs after a save and after an apply, each on fresh copies.
    for (const auto& [label, action] : actions) {
        SCOPED_TRACE(label);
        fs::remove_all(h.temp / "Photos");
        fs::create_directories(h.temp / "Photos");
        const auto a = photo("a.jpg", localTime(2001, 1, 1, 10, 0, 0));
        const auto b = photo("b.jpg");
        DataState state = stateWith({a, b}, {a}, [](ReadableMetadataRef m) {
            return m->withPeople(std::vector<std::string>{"Eve"});
        }, renaming());
        // a.jpg was tagged by an earlier write, before renaming was switched on.
        state = DataState(state.folders, state.gallery,
                          std::make_shared<const GlobalImagesData>(true, MetadataDetector{}, GalleryItemSet{a, b}),
                          state.active, state.places, state.people, state.settings);

        const DataState next = reducer().reduce(action, state);
        ASSERT_FALSE(fs::exists(a->imageUrl));
        auto tagged = names(next.globalImages->taggedItems);
        // Sorted because the set's order is not the order of the names.
        std::sort(tagged.begin(), tagged.end());
        EXPECT_EQ(tagged, (std::vector<std::string>{"(2001-01-01)042.jpg", "b.jpg"}));
        for (const auto& item : next.globalImages->taggedItems)
            EXPECT_TRUE(fs::exists(item->imageUrl)) << item->imageUrl;
    }
}

TEST_F(TagWriting, ABackupAskedForBeforeAnyFolderWasChosenGoesToTheDefaultFolder) {
    // The user's folders of this test: Documents is under the temporary home.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // setenv may invalidate the pointer getenv returned, so its text is copied before HOME and
    // XDG_CONFIG_HOME are changed.
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    ::setenv("HOME", (h.temp / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (h.temp / "home" / ".config").c_str(), 1);

    const auto a = photo("a.jpg", localTime(2001, 1, 1, 10, 0, 0), "First");
    const auto before = readFile(a->imageUrl);
    // The second ImageFileSettingsData argument is true here, unlike in the other settings, and
    // the backup copy is expected because of it.
    const auto makeCopy = std::make_shared<const SettingsData>(
        std::make_shared<const ImageFileSettingsData>(std::vector<ImageType>{ImageType::jpg}, true, false), false,
        nullptr, std::make_shared<const RecentlyUsedNLTTags>(), true);
    const DataState state = stateWith({a}, {a}, [](ReadableMetadataRef m) {
        return m->withDescription(std::string("Changed"));
    }, makeCopy);
    // The environment is restored right after the reduce, so later tests see the real values
    // whatever the checks below report.
    const DataState next = reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, state);

    ::setenv("HOME", oldHome.c_str(), 1);
    if (oldConfig) {
        ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(names(next.active->justUpdatedGalleryItems), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(fileMetadata(a)->describe, "Changed");
    // The backup must hold a's bytes from before the save, while a itself now has the new caption.
    EXPECT_EQ(readFile(h.temp / "home" / "Documents" / "ZarvoTag" / "Backups" / "a.jpg"), before);
}

TEST_F(TagWriting, AnApplyWithoutAnEditingRecordStillWritesButKeepsTheState) {
    const auto a = photo("a.jpg");
    // As in the save test without an editing record: a is selected but no record exists.
    DataState state = stateWith({a}, {a});
    state = DataState(state.folders, state.gallery, state.globalImages,
                      std::make_shared<const ActiveData>(folder, GalleryItemSet{a}, nullptr, nullptr, nullptr,
                                                         GalleryItemSet{}),
                      state.places, state.people, state.settings);
    // The file is still written with Zoë appended, yet the reducer returns the same global, active
    // and folders objects.
    const DataState next = reducer().reduce(DataAction::applyPeople{"Zoë"}, state);
    EXPECT_EQ(next.globalImages, state.globalImages);
    EXPECT_EQ(next.active, state.active);
    EXPECT_EQ(next.folders, state.folders);
    EXPECT_EQ(fileMetadata(a)->people, (std::vector<std::string>{"Ann", "Bob", "Zoë"}));
}

TEST_F(TagWriting, AnApplyWithoutAnEditingRecordShowsRenamedFilesUnderTheirNewNames) {
    // a has a date and is renamed; b is not selected and keeps its name.
    const auto a = photo("a.jpg", localTime(2001, 1, 1, 10, 0, 0));
    const auto b = photo("b.jpg");
    // Renaming is on and a is selected, but the active data built below drops the editing record.
    DataState state = stateWith({a, b}, {a}, nullptr, renaming());
    state = DataState(state.folders, state.gallery, state.globalImages,
                      std::make_shared<const ActiveData>(folder, GalleryItemSet{a}, nullptr, nullptr, nullptr,
                                                         GalleryItemSet{}),
                      state.places, state.people, state.settings);
    const DataState next = reducer().reduce(DataAction::applyPeople{"Zoë"}, state);
    ASSERT_FALSE(fs::exists(a->imageUrl));
    // The gallery and the selection show the renamed a, with no editing record created and nothing
    // tagged.
    EXPECT_EQ(names(next.gallery->items), (std::vector<std::string>{"(2001-01-01)042.jpg", "b.jpg"}));
    EXPECT_EQ(names(next.active->galleryItems), std::vector<std::string>{"(2001-01-01)042.jpg"});
    for (const auto& item : next.gallery->items) EXPECT_TRUE(fs::exists(item->imageUrl)) << item->imageUrl;
    EXPECT_FALSE(next.active->imageEditing);
    EXPECT_TRUE(next.globalImages->taggedItems.empty());
}

TEST_F(TagWriting, AFileInTheMasterFolderIsFiledByItsOwnDateWhenTheDateIsNotEdited) {
    // fs::canonical needs an existing path, so the folder is created before it is resolved.
    fs::create_directories(h.temp / "Master");
    master = ZDMasterFolderSettings{fs::canonical(h.temp / "Master"), SettingFileNaming::original,
                                    SettingTreeStyle::simple};
    // Replaced before photo() runs, so the item made there and the one made below both belong to
    // the master folder.
    folder = folderAt(fs::canonical(h.temp / "Master"));
    const auto a = photo("a.jpg", localTime(2001, 5, 6, 10, 0, 0), "First");
    const fs::path inMaster = fs::canonical(h.temp / "Master") / "a.jpg";
    // photo() always copies into Photos, so the copy is moved into the master folder afterwards.
    fs::rename(a->imageUrl, inMaster);
    const auto item = GalleryItem::make(inMaster, folder);
    const DataState state = stateWith({item}, {item}, [](ReadableMetadataRef m) {
        return m->withPeople(std::vector<std::string>{"Eve"});
    });

    const DataState next = reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, state);
    ASSERT_EQ(next.gallery->items.size(), 1u);
    const fs::path filed = next.gallery->items.front()->imageUrl;
    EXPECT_FALSE(fs::exists(inMaster));
    EXPECT_TRUE(fs::exists(filed));
    EXPECT_NE(filed.string().find("2001"), std::string::npos) << filed;
    const auto written = fileMetadata(next.gallery->items.front());
    EXPECT_EQ(written->date, localTime(2001, 5, 6, 10, 0, 0));
    EXPECT_EQ(written->describe, "First");
    EXPECT_EQ(written->people, std::vector<std::string>{"Eve"});
}

TEST_F(TagWriting, AFileFiledIntoTheMasterFolderKeepsItsOwnDateText) {
    fs::create_directories(h.temp / "Master");
    master = ZDMasterFolderSettings{fs::canonical(h.temp / "Master"), SettingFileNaming::original,
                                    SettingTreeStyle::simple};
    folder = folderAt(fs::canonical(h.temp / "Master"));
    const fs::path inMaster = fs::canonical(h.temp / "Master") / "a.jpg";
    // The copy goes straight into the master folder, since photo() could only write the date as a
    // TimePoint.
    fs::copy_file(kFixtures / "exif-iptc-gps.jpg", inMaster);
    // A camera clock that ignores daylight saving: no such local time here.
    const std::string taken = "2019:03:31 02:30:00";
    // The raw text is written with exiftool directly, because no local time point can express it.
    ASSERT_TRUE(ExifWorker::shared().writeTags(
        {ETag::tagUsingName("DateTimeOriginal", taken), ETag::tagUsingName("CreateDate", taken)}, inMaster));
    const auto item = GalleryItem::make(inMaster, folder);
    const DataState state = stateWith({item}, {item}, [](ReadableMetadataRef m) {
        return m->withPeople(std::vector<std::string>{"Eve"});
    });

    const DataState next = reducer().reduce(DataAction::saveMetedataToSelectedGalleryItems{}, state);
    ASSERT_EQ(next.gallery->items.size(), 1u);
    const fs::path filed = next.gallery->items.front()->imageUrl;
    EXPECT_FALSE(fs::exists(inMaster));
    EXPECT_NE(filed.string().find("2019"), std::string::npos) << filed;
    // The raw tag is read back rather than the parsed date, because the check is that the exact
    // text survived filing unchanged.
    const auto tags = ReadImageTagsService(filed.string()).readTags();
    const auto date = tags.find("DateTimeOriginal");
    ASSERT_NE(date, tags.end());
    EXPECT_EQ(date->second.stringValue(), taken);
    // The people edit was still written to the filed copy.
    EXPECT_EQ(fileMetadata(next.gallery->items.front())->people, std::vector<std::string>{"Eve"});
}

}  // namespace
}  // namespace zt::testing
