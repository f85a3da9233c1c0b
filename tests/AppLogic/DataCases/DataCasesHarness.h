/*
 * A test fixture builds a real DataReducer and Store over in-memory fakes, so tests can drive the
 * data layer without real services. Fakes that take a completion (geocoder, parser, contacts
 * access) only store it, so each test decides when and in what order answers arrive. Work the
 * reducer queues on the manual main queue runs only when the test drains it. Follow-up actions the
 * reducer sends through the context are recorded in `dispatched`, while actions the test sends
 * itself are not. The context can be adjusted before `start()`, which builds the store with images
 * A and B, A selected and being edited.
 */
#pragma once
// A data store on fakes: a geocoder, a text-recognition engine and a contacts
// provider whose answers the test fires in any order, a manual main queue,
// list files in a temporary folder and a settings record that counts saves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Actions/ActionPrinter.h"
#include "AppLogic/Data/DataReducer.h"
#include "AppLogic/Store/Store.h"
#include "platform/base/FileManager.h"
#include "platform/base/PrintLine.h"
#include "platform/fakes/ManualMainQueue.h"
#include "tessaly/Tessaly.h"

namespace zt::testing {

namespace fs = std::filesystem;

// Nothing is resolved here. Each request keeps its completion until `answer` is called for that
// request's index.
class FakeGeocoder final : public TessalyInterface {
public:
    struct Request {
        std::string address;
        unsigned long service;
        TessalyCompletion completion;
    };
    std::vector<Request> requests;

    void acceptGoogleGeocoderApiKey(const std::optional<std::string>&) override {}
    // The two-argument overload records the request with service 0.
    void geocodeAddress(const std::string& address, TessalyCompletion completion) override {
        geocodeAddress(address, 0, std::move(completion));
    }
    void geocodeAddress(const std::string& address, unsigned long service, TessalyCompletion completion) override {
        requests.push_back({address, service, std::move(completion)});
    }
    void cancelGeocoding() override {}
    unsigned long service() const override { return 0; }
    void setService(unsigned long) override {}

    // Completes the request at `index` (in the order requested) with these records and no error.
    // `at` throws if no such request was made.
    void answer(std::size_t index, std::vector<std::shared_ptr<ZVCorvane>> records) {
        requests.at(index).completion(std::move(records), std::nullopt);
    }
};

// `saves` and `last` let tests check whether the reducer persisted settings and what it wrote.
// `save` reports success every time.
class FakeSettingsRecords final : public SettingsRecords {
public:
    int saves = 0;
    std::optional<SettingsStorage::Values> last;
    // Null unless the test sets it.
    std::shared_ptr<SettingsStorage> stored;  // what load() finds
    std::shared_ptr<SettingsStorage> load() override { return stored; }
    bool save(const SettingsStorage::Values& values) override {
        ++saves;
        last = values;
        return true;
    }
};

class FakeFolderRecords final : public FolderRecords {
public:
    bool add(FolderItem&) override { return true; }
    bool remove(FolderItem&) override { return true; }
    void updateSorting(FolderItem&, FolderSort) override {}
};

// The two lookups miss differently. `readMetadata` returns an empty Metadata for an unknown path,
// while `read` returns nullptr.
class FakeMetadataReader final : public MetadataReader {
public:
    std::map<fs::path, ReadableMetadataRef> files;
    std::shared_ptr<const Metadata> readMetadata(const fs::path& image) override {
        auto it = files.find(image);
        return it == files.end() ? std::make_shared<const Metadata>() : it->second->metadata();
    }
    ReadableMetadataRef read(const fs::path& image) override {
        auto it = files.find(image);
        return it == files.end() ? nullptr : it->second;
    }
};

// `requestAccess` only queues the completion. A test answers it by calling an entry of
// `accessRequests`.
class FakeContacts final : public ContactsProvider {
public:
    using Completion = std::function<void(bool, std::optional<std::string>)>;
    ContactsAuthorizationStatus status = ContactsAuthorizationStatus::notDetermined;
    std::vector<std::string> names;
    std::optional<std::string> fetchError;
    int fetches = 0;
    std::vector<Completion> accessRequests;

    ContactsAuthorizationStatus authorizationStatus() override { return status; }
    void requestAccess(Completion completion) override { accessRequests.push_back(std::move(completion)); }
    // Each call counts a fetch and overwrites `error` with `fetchError`. When `fetchError` is
    // unset, this clears any earlier error.
    std::vector<std::string> fetchNames(std::optional<std::string>& error) override {
        ++fetches;
        error = fetchError;
        return names;
    }
};

// A parse the test completes by hand.
class FakeParser final : public ZVEventParser {
public:
    // Each entry pairs the parsed text with its completion, in call order.
    std::vector<std::pair<std::string, ZVParseCompletion>> parses;
    void parseText(const std::string& text, ZVParseCompletion completion) override {
        parses.emplace_back(text, std::move(completion));
    }
};

// The fixed description `"<result>"` is the text the parse tests expect in printed and logged
// lines.
class FakeResult final : public ZVParserResult {
public:
    std::vector<std::string> people;
    std::optional<std::chrono::system_clock::time_point> when;
    std::shared_ptr<ZVCorvane> place;
    std::vector<std::string> persons() const override { return people; }
    std::optional<std::chrono::system_clock::time_point> date() const override { return when; }
    std::shared_ptr<ZVCorvane> location() const override { return place; }
    std::string description() const override { return "<result>"; }
};

// `calls` keeps each provider update with its kind, in call order. `"<config en>"` is what failure
// messages print for this config.
class FakeConfig final : public ZVTextRecognitionConfig {
public:
    std::vector<std::pair<std::string, int>> calls;
    void updateEventParserServiceProvider(int provider) override { calls.emplace_back("eventParser", provider); }
    void updateGeocoderServiceProvider(int provider) override { calls.emplace_back("geocoder", provider); }
    std::string description() const override { return "<config en>"; }
    std::string language() const override { return "en"; }
};

class FakePeople final : public ZVPeopleEntitled {
public:
    std::vector<std::string> names;
    std::string description() const override { return "<people>"; }
};

// `makesPeople` and `makesParser` let a test make either step return null. This exercises the
// reducer's failure path.
class FakeEngine final : public TextRecognitionEngine {
public:
    bool makesPeople = true;
    bool makesParser = true;
    std::vector<std::string> lastPeople;
    std::vector<std::string> lastRelationships;
    // One parser per `parserUsingConfiguration` call, so a parser's index here equals the order in
    // which parses were started.
    std::vector<std::shared_ptr<FakeParser>> parsers;

    std::shared_ptr<ZVTextRecognitionConfig> localConfigurationUsingLanguage(const std::string&) override {
        return std::make_shared<FakeConfig>();
    }
    std::vector<std::shared_ptr<ZVRelationship>> buildRelationshipsListUsing(
        const std::vector<std::string>& relationships) override {
        lastRelationships = relationships;
        return {};
    }
    ZVRelationships composeRelationshipsFrom(const std::vector<std::shared_ptr<ZVRelationship>>&) override { return {}; }
    std::shared_ptr<ZVPeopleEntitled> entitledUsingPeople(const std::vector<std::string>& people,
                                                          const ZVRelationships&) override {
        // Recorded before the `makesPeople` check, so tests see the people list even when null is
        // returned.
        lastPeople = people;
        if (!makesPeople) return nullptr;
        auto entitled = std::make_shared<FakePeople>();
        entitled->names = people;
        return entitled;
    }
    std::shared_ptr<ZVEventParser> parserUsingConfiguration(std::shared_ptr<ZVTextRecognitionConfig>,
                                                            std::shared_ptr<ZVPeopleEntitled>) override {
        if (!makesParser) return nullptr;
        parsers.push_back(std::make_shared<FakeParser>());
        return parsers.back();
    }
    std::shared_ptr<ZVLogicDateDetector> detectorUsingConfiguration(std::shared_ptr<ZVTextRecognitionConfig>,
                                                                    std::shared_ptr<ZVPeopleEntitled>) override {
        // A detector is never made.
        return nullptr;
    }
};

// Builds a ZVCorvane with the given city and coordinates, country fixed as "Poland"/"PL", and an
// optional sublocation.
inline std::shared_ptr<ZVCorvane> record(const std::string& city, double latitude, double longitude,
                                         const std::optional<std::string>& sublocation = std::nullopt) {
    return ZVCorvane::corvaneUsingSublocation(sublocation, city, std::nullopt, std::string("Poland"), std::string("PL"),
                                              ZVLocation::locationUsing(latitude, longitude, std::nullopt));
}

// Metadata with only a description set, wrapped with a default MetadataSource.
inline ReadableMetadataRef metadataWith(std::optional<std::string> description) {
    auto metadata = std::make_shared<const Metadata>(std::nullopt, std::move(description), std::nullopt, nullptr);
    return std::make_shared<const ReadableMetadata>(metadata, MetadataSource{});
}

// The name of an action's case, as printed.
inline std::string caseName(const DataAction& action) {
    // The printed text up to the first '('. Example: `"deselectGalleryItems(…)"` gives
    // `"deselectGalleryItems"`. A text with no '(' gives `npos`, so the whole text is returned.
    std::string text = describe(action);
    return text.substr(0, text.find('('));
}

// Returns nullptr when the action holds a different case.
template <class C>
const C* as(const DataAction& action) {
    return std::get_if<C>(&action.value);
}

class DataCasesTest : public ::testing::Test {
protected:
    // The process id and test name keep folders from parallel runs and different tests apart.
    // `remove_all` first clears anything left by an earlier run that did not tear down.
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("zt-data-cases-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        imageA = folder_ / "a.jpg";
        imageB = folder_ / "b.jpg";
        // `reader` is built with the fixture, so it exists here. These entries also supply the
        // metadata that `start()` puts into editing.
        reader->files[imageA] = metadataWith(std::string("Picnic"));
        reader->files[imageB] = metadataWith(std::string("Beach"));
    }
    void TearDown() override {
        // The store goes before the reducer, because the store's reduce lambda calls `reducer_`.
        // The `error_code` overload keeps cleanup from throwing.
        store_.reset();
        reducer_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // The context every test starts from; a test may change it before start().
    DataContext context() {
        DataContext c;
        c.folderRecords = std::make_shared<FakeFolderRecords>();
        c.settingsRecords = settingsRecords;
        c.loadFolders = [] { return std::make_shared<FoldersData>(); };
        c.metadataReader = reader;
        // Raw pointers to fixture members. They stay valid as long as this fixture lives.
        c.geocoder = &geocoder;
        c.textRecognition = &engine;
        // Reads `config` at each call, not when the context is built. Replacing or nulling
        // `config` before `start()` therefore changes what the reducer receives.
        c.textRecognitionConfig = [this]() -> std::shared_ptr<ZVTextRecognitionConfig> { return config; };
        c.contacts = contacts;
        c.settingsFolder = [this] { return folder_ / "Settings"; };
        c.mainQueue = queue;
        // Follow-ups are recorded first and then reduced by the live store. This makes
        // `dispatched` list them in send order.
        c.dispatch = [this](const DataAction& action) {
            dispatched.push_back(action);
            store_->dispatch(action);
        };
        c.sendEvent = [this](const std::string& name) { events.push_back(name); };
        return c;
    }

    // A store whose gallery holds images A and B, with A selected and edited.
    void start(DataContext c) {
        // Folders, places, people and settings come from the reducer's own initial state. Gallery
        // and active data are replaced below.
        reducer_ = std::make_unique<DataReducer>(std::move(c));
        DataState initial = reducer_->initialState();
        itemA = GalleryItem::make(imageA, nullptr);
        itemB = GalleryItem::make(imageB, nullptr);
        GalleryItemSet selection{itemA};
        // Active data has a selection of {A}, and A is being edited with the reader's metadata for
        // A ("Picnic"). The other fields are empty.
        auto active = std::make_shared<const ActiveData>(
            nullptr, selection, nullptr, std::make_shared<const ImageEditingData>(itemA, reader->files[imageA]),
            nullptr, GalleryItemSet{});
        DataState state(initial.folders, std::make_shared<const GalleryData>(GalleryItems{itemA, itemB}),
                        std::make_shared<const GlobalImagesData>(false, MetadataDetector{}, GalleryItemSet{}),
                        std::move(active), initial.places, initial.people, initial.settings);
        // Calling `start()` again replaces both the reducer and the store. The fakes and the
        // recorded `dispatched` and `events` are kept, so a loop of cases must clear what it
        // checks.
        store_ = std::make_unique<Store<DataState, DataAction>>(
            [this](const DataAction& action, const DataState& s) { return reducer_->reduce(action, s); },
            std::move(state));
    }
    void start() { start(context()); }

    // An action from the test itself (not recorded as a follow-up).
    void dispatch(const DataAction& action) { store_->dispatch(action); }
    const DataState& state() const { return store_->state(); }
    Store<DataState, DataAction>& store() { return *store_; }
    // Null when nothing is being edited.
    ReadableMetadataRef edited() const {
        const auto& editing = state().active->imageEditing;
        return editing ? editing->metadata : nullptr;
    }
    std::vector<std::string> dispatchedNames() const {
        std::vector<std::string> names;
        for (const auto& action : dispatched) names.push_back(caseName(action));
        return names;
    }
    fs::path listFile(const std::string& name) const { return folder_ / "Settings" / name; }
    // The assertion expects `writeFileAtomically` to return a false value. On failure it returns
    // from this helper only, not from the test.
    void writeListFile(const std::string& name, const std::string& text) {
        fs::create_directories(folder_ / "Settings");
        ASSERT_FALSE(writeFileAtomically(listFile(name), text));
    }

    // Tasks the reducer posts wait here until `drain()`, which lets tests check state both before
    // and after follow-ups.
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    FakeGeocoder geocoder;
    FakeEngine engine;
    std::shared_ptr<FakeConfig> config = std::make_shared<FakeConfig>();
    std::shared_ptr<FakeContacts> contacts = std::make_shared<FakeContacts>();
    std::shared_ptr<FakeSettingsRecords> settingsRecords = std::make_shared<FakeSettingsRecords>();
    std::shared_ptr<FakeMetadataReader> reader = std::make_shared<FakeMetadataReader>();
    std::vector<DataAction> dispatched;
    std::vector<std::string> events;
    fs::path imageA, imageB;
    GalleryItemRef itemA, itemB;

private:
    fs::path folder_;
    std::unique_ptr<DataReducer> reducer_;
    std::unique_ptr<Store<DataState, DataAction>> store_;
};

}  // namespace zt::testing
