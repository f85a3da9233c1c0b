/*
 * Tests for the people lists (names, genealogy names, relationships and contacts), driven by
 * dispatching DataActions on the DataCasesTest harness. Update actions replace one list in the
 * state. Reload actions read the list files, print parsing lines and post update actions, so the
 * state changes only after queue->drain. Save actions write one entry per line and leave the state
 * pointer as it was. The contacts look-up tests control a FakeContacts through its status, names,
 * fetch count, stored access-request callbacks and fetch error, which decide when access is
 * answered and what a fetch returns.
 */
#include <fstream>
#include <functional>

#include "DataCasesHarness.h"
#include "platform/contacts/VCardContactStore.h"

namespace zt::testing {
namespace {

using PeopleCasesTest = DataCasesTest;
using Names = std::vector<std::string>;

// Each update action sets only its own list, and none of them causes a settings save.
TEST_F(PeopleCasesTest, ListUpdatesReplaceOneListAndKeepTheOthers) {
    start();
    dispatch(DataAction::updatePeople{{"Anna"}});
    dispatch(DataAction::updatePeopleGedcom{{"Jan Kowalski"}});
    dispatch(DataAction::updateRelationships{{"brother"}});
    dispatch(DataAction::updateContacts{{"Bob"}});
    const auto& people = *state().people;
    EXPECT_EQ(people.people, Names{"Anna"});
    EXPECT_EQ(people.peopleGedcom, Names{"Jan Kowalski"});
    EXPECT_EQ(people.relationships, Names{"brother"});
    EXPECT_EQ(people.contacts, Names{"Bob"});
    EXPECT_EQ(settingsRecords->saves, 0);
}

TEST_F(PeopleCasesTest, ReloadPeopleDeliversPeopleBeforeGedcomInOneTurn) {
    start();
    // The one-character token is skipped by the parser, as the captured line reports, so two of
    // the three tokens remain.
    writeListFile("Names.txt", "Anna\nB\nBob\n");
    writeListFile("GEDCOM.txt", "Jan Kowalski\n");
    const DataState before = state();
    PrintLineCapture capture;
    dispatch(DataAction::reloadPeople{});
    // Reload leaves the state untouched during the dispatch; the lists arrive only through the
    // queued actions.
    EXPECT_EQ(state().people, before.people);
    EXPECT_EQ(capture.lines(),
              (Names{"Start parcing people string", "skiping token \"B\" - not enought characters", "Tokens total: 2",
                     "End parcing people string", "Start parcing people string", "Tokens total: 1",
                     "End parcing people string"}));
    // Both updates are posted as one queued task: drain reports 1, and the two actions arrive with
    // people before genealogy names.
    EXPECT_EQ(queue->drain(), 1u);
    EXPECT_EQ(dispatchedNames(), (Names{"updatePeople", "updatePeopleGedcom"}));
    EXPECT_EQ(state().people->people, (Names{"Anna", "Bob"}));
    EXPECT_EQ(state().people->peopleGedcom, Names{"Jan Kowalski"});
}

TEST_F(PeopleCasesTest, ReloadRelationshipsQueuesTheList) {
    start();
    writeListFile("Relationships.txt", "brother\ngrandma\n");
    PrintLineCapture capture;
    dispatch(DataAction::reloadRelationships{});
    EXPECT_TRUE(capture.contains("Start parcing relationships string"));
    EXPECT_TRUE(capture.contains("End parcing relationships string"));
    queue->drain();
    EXPECT_EQ(dispatchedNames(), Names{"updateRelationships"});
    EXPECT_EQ(state().people->relationships, (Names{"brother", "grandma"}));
}

// With no list files, reload prints nothing, and the queued update replaces the earlier people
// list with an empty one instead of keeping it.
TEST_F(PeopleCasesTest, MissingListFilesReadAsEmptyWithoutLines) {
    start();
    dispatch(DataAction::updatePeople{{"Anna"}});
    PrintLineCapture capture;
    dispatch(DataAction::reloadPeople{});
    queue->drain();
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_TRUE(state().people->people.empty());
}

TEST_F(PeopleCasesTest, SaveCasesWriteOneEntryALine) {
    struct Case {
        DataAction update;
        DataAction save;
        const char* file;
        std::string text;
    };
    // The first case checks that saving an empty list still writes a file, with empty content.
    const Case cases[] = {
        {DataAction::updatePeople{{}}, DataAction::savePeople{}, "Names.txt", ""},
        {DataAction::updatePeople{{"Anna", "Bob"}}, DataAction::savePeople{}, "Names.txt", "Anna\nBob\n"},
        {DataAction::updatePeopleGedcom{{"Jan Kowalski"}}, DataAction::saveGedcomPeople{}, "GEDCOM.txt", "Jan Kowalski\n"},
        {DataAction::updateRelationships{{"brother"}}, DataAction::saveRelationships{}, "Relationships.txt", "brother\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // start() runs for each case, so each case begins from a fresh state; the save must leave
        // state().people pointer-equal.
        start();
        dispatch(c.update);
        const DataState before = state();
        dispatch(c.save);
        EXPECT_EQ(state().people, before.people);
        EXPECT_EQ(readFile(listFile(c.file)), c.text);
    }
}

// Each of the four list files is made invalid in two ways. Start and reload must print and record
// the refusal and leave every list empty. A save must be refused, and the file bytes must stay
// unchanged until a valid file is written outside the program.
TEST_F(PeopleCasesTest, AListFilePastItsBoundsIsNeitherLoadedNorWrittenOver) {
    struct Case {
        const char* file;
        DataAction reload, update, save;
    };
    const Case lists[] = {
        {"Names.txt", DataAction::reloadPeople{}, DataAction::updatePeople{{"Anna"}}, DataAction::savePeople{}},
        {"GEDCOM.txt", DataAction::reloadPeople{}, DataAction::updatePeopleGedcom{{"Anna"}},
         DataAction::saveGedcomPeople{}},
        {"Relationships.txt", DataAction::reloadRelationships{}, DataAction::updateRelationships{{"Anna"}},
         DataAction::saveRelationships{}},
        {"Locations.txt", DataAction::reloadPlaces{}, DataAction::updatePlaces{{std::make_shared<Place>("Anna's")}},
         DataAction::savePlaces{}},
    };
    struct Content {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string refusal;
    };
    const Content contents[] = {
        {"over 16 MiB (sparse)",
         [](const fs::path& file) {
             std::ofstream(file) << "Anna\nBob\n";
             // resize_file extends the file without writing data: 16u << 20 is 16777216, plus 1
             // gives one byte past the limit, while the file holds only two short lines.
             fs::resize_file(file, (16u << 20) + 1);
         },
         " was not loaded: it is larger than 16 MiB; the file is left as it is"},
        {"a line over 4096 bytes",
         [](const fs::path& file) { std::ofstream(file) << "Anna\n" << std::string(4097, 'x') << "\nBob\n"; },
         " was not loaded: line 2 is longer than 4096 bytes; the file is left as it is"},
    };
    for (const Content& content : contents) {
        for (const Case& c : lists) {
            SCOPED_TRACE(std::string(c.file) + ", " + content.what);
            fs::create_directories(listFile(c.file).parent_path());
            content.make(listFile(c.file));
            const auto original = readFile(listFile(c.file));
            const std::string line = c.file + content.refusal;
            const auto refusalOf = [&] {
                // Refusals for places are kept in state().places and those for the other three
                // lists in state().people; the map is keyed by file name, and a missing key reads
                // as an empty string.
                const auto& refused = std::string(c.file) == "Locations.txt" ? state().places->refused
                                                                              : state().people->refused;
                const auto it = refused.find(c.file);
                return it == refused.end() ? std::string() : it->second;
            };
            const auto listIsEmpty = [&] {
                const auto& p = *state().people;
                // Every list is checked because the other files are removed at the end of each
                // iteration, so any non-empty list could only come from the refused file.
                return p.people.empty() && p.peopleGedcom.empty() && p.relationships.empty() &&
                       state().places->places.empty();
            };
            {
                // The capture is scoped so that it holds only the lines printed during start.
                PrintLineCapture capture;
                start();
                EXPECT_TRUE(capture.contains(line));
            }
            EXPECT_EQ(refusalOf(), line);
            EXPECT_TRUE(listIsEmpty());
            {
                PrintLineCapture capture;
                dispatch(c.reload);
                queue->drain();
                EXPECT_TRUE(capture.contains(line));
                EXPECT_EQ(refusalOf(), line);
                EXPECT_TRUE(listIsEmpty());

                // Changing the list in memory and then saving must still leave the file alone,
                // because it was never loaded.
                dispatch(c.update);
                dispatch(c.save);
                EXPECT_TRUE(capture.contains(std::string(c.file) +
                                             " was not saved: it was not loaded, and is left as it is"));
            }
            EXPECT_EQ(readFile(listFile(c.file)), original);

            // Mended outside the program, it loads at the next reload.
            writeListFile(c.file, "Anna's\n");
            // A valid one-line file clears the refusal entry at the next reload and fills the list
            // again.
            dispatch(c.reload);
            queue->drain();
            EXPECT_EQ(refusalOf(), "");
            EXPECT_FALSE(listIsEmpty());
            // Removing the file keeps the next iteration's start from loading it, which would make
            // listIsEmpty fail for the next list.
            fs::remove(listFile(c.file));
        }
    }
}

// Dispatching the value already stored is a no-op: the settings pointer is unchanged, nothing is
// fetched, no access is asked for, nothing is saved and nothing is queued.
TEST_F(PeopleCasesTest, SameLookupValueChangesNothingAndFetchesNothing) {
    contacts->status = ContactsAuthorizationStatus::authorized;
    start();
    const auto settings = state().settings;
    dispatch(DataAction::handleContactsLookupState{false});
    EXPECT_EQ(state().settings, settings);
    EXPECT_EQ(contacts->fetches, 0);
    EXPECT_TRUE(contacts->accessRequests.empty());
    EXPECT_EQ(settingsRecords->saves, 0);
    EXPECT_EQ(queue->pendingCount(), 0u);
}

TEST_F(PeopleCasesTest, AuthorizedLookupFetchesAtOnceAndQueuesTheNames) {
    contacts->status = ContactsAuthorizationStatus::authorized;
    contacts->names = {"Anna", "Bob"};
    start();
    // With authorized status the fetch runs during the dispatch, but the names reach the state
    // only through the queued updateContacts.
    dispatch(DataAction::handleContactsLookupState{true});
    EXPECT_EQ(contacts->fetches, 1);
    EXPECT_TRUE(state().settings->contactsLookupEnabled);
    EXPECT_EQ(settingsRecords->saves, 1);
    ASSERT_TRUE(settingsRecords->last);
    EXPECT_TRUE(settingsRecords->last->contactsLookupEnabled);
    EXPECT_TRUE(state().people->contacts.empty());
    queue->drain();
    EXPECT_EQ(dispatchedNames(), Names{"updateContacts"});
    EXPECT_EQ(state().people->contacts, (Names{"Anna", "Bob"}));
}

TEST_F(PeopleCasesTest, SwitchingOffQueuesAnEmptyListAndSavesTheSettingOnce) {
    contacts->status = ContactsAuthorizationStatus::authorized;
    contacts->names = {"Anna"};
    start();
    dispatch(DataAction::handleContactsLookupState{true});
    queue->drain();
    ASSERT_EQ(state().people->contacts, Names{"Anna"});
    dispatched.clear();

    // Switching off saves the setting a second time and queues an empty contacts list without
    // fetching again.
    dispatch(DataAction::handleContactsLookupState{false});
    EXPECT_EQ(settingsRecords->saves, 2);
    EXPECT_FALSE(settingsRecords->last->contactsLookupEnabled);
    EXPECT_EQ(contacts->fetches, 1);
    queue->drain();
    EXPECT_EQ(dispatchedNames(), Names{"updateContacts"});
    EXPECT_TRUE(state().people->contacts.empty());
}

TEST_F(PeopleCasesTest, AccessRequestAnswerDecidesTheNames) {
    struct Case {
        ContactsAuthorizationStatus status;
        bool granted;
        Names contacts;
        int fetches;
    };
    // Whatever the status, enabling asks for access once and fetches nothing until the stored
    // callback is called. Only a grant fetches; a refusal still queues updateContacts, which
    // replaces the stale entry with an empty list.
    const Case cases[] = {
        {ContactsAuthorizationStatus::notDetermined, true, {"Anna", "Bob"}, 1},
        {ContactsAuthorizationStatus::notDetermined, false, {}, 0},
        {ContactsAuthorizationStatus::denied, false, {}, 0},
        {ContactsAuthorizationStatus::restricted, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // A fresh FakeContacts for each case resets the fetch count and the stored access
        // requests.
        contacts = std::make_shared<FakeContacts>();
        contacts->status = c.status;
        contacts->names = {"Anna", "Bob"};
        dispatched.clear();
        start();
        dispatch(DataAction::updateContacts{{"stale"}});
        dispatch(DataAction::handleContactsLookupState{true});
        ASSERT_EQ(contacts->accessRequests.size(), 1u);
        EXPECT_EQ(contacts->fetches, 0);
        EXPECT_EQ(queue->drain(), 0u);
        // A grant passes no error text, and a refusal passes one.
        contacts->accessRequests[0](c.granted, c.granted ? std::nullopt : std::optional<std::string>("denied"));
        EXPECT_EQ(contacts->fetches, c.fetches);
        queue->drain();
        EXPECT_EQ(dispatchedNames(), Names{"updateContacts"});
        EXPECT_EQ(state().people->contacts, c.contacts);
    }
}

TEST_F(PeopleCasesTest, LateGrantAfterSwitchingOffDispatchesNothing) {
    // Whichever order the grant and the switch-off take, the only dispatched action is the empty
    // updateContacts from switching off, and the grant's names are dropped.
    for (bool grantBeforeOff : {false, true}) {
        SCOPED_TRACE(grantBeforeOff);
        contacts = std::make_shared<FakeContacts>();
        contacts->names = {"Anna"};
        dispatched.clear();
        start();
        dispatch(DataAction::handleContactsLookupState{true});
        if (grantBeforeOff) contacts->accessRequests.at(0)(true, std::nullopt);  // posted, not yet run
        dispatch(DataAction::handleContactsLookupState{false});
        if (!grantBeforeOff) contacts->accessRequests.at(0)(true, std::nullopt);
        queue->drain();
        ASSERT_EQ(dispatched.size(), 1u);
        EXPECT_TRUE(as<DataAction::updateContacts>(dispatched[0])->contacts.empty());
        EXPECT_TRUE(state().people->contacts.empty());
        EXPECT_FALSE(state().settings->contactsLookupEnabled);
    }
}

// The fake fetch yields names together with an error: the error is printed, and the names are
// still queued.
TEST_F(PeopleCasesTest, FailedFetchPrintsTheErrorAndKeepsTheNamesSoFar) {
    contacts->status = ContactsAuthorizationStatus::authorized;
    contacts->names = {"Anna"};
    contacts->fetchError = "the contact file x.vcf cannot be read";
    start();
    PrintLineCapture capture;
    dispatch(DataAction::handleContactsLookupState{true});
    EXPECT_TRUE(capture.contains("failed to fetch contacts, error: the contact file x.vcf cannot be read"));
    queue->drain();
    EXPECT_EQ(state().people->contacts, Names{"Anna"});
}

// The look-up on the real vCard folder: the folder is missing at first, so
// access is asked for and refused on the provider's thread; then it is made.
TEST_F(PeopleCasesTest, LookupOverTheVCardFolder) {
    // The contacts folder sits beside the list folder and does not exist yet.
    const fs::path folder = listFile("..") / "contacts";
    auto store = std::make_shared<VCardContactStore>([folder] { return folder; });
    DataContext c = context();
    c.contacts = store;
    start(c);

    dispatch(DataAction::handleContactsLookupState{true});
    // With the folder missing, the store refuses access on its own thread, and drainUntil waits
    // for the empty updateContacts that follows.
    ASSERT_TRUE(queue->drainUntil([&] { return !dispatched.empty(); }));
    EXPECT_EQ(dispatchedNames(), Names{"updateContacts"});
    EXPECT_TRUE(state().people->contacts.empty());

    fs::create_directories(folder);
    // One card carries only N in family;given form and the other only FN; the expected list shows
    // N turned into given name then family name, in file order.
    std::ofstream(folder / "people.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nowak;Jan;;;\r\nEND:VCARD\r\n"
                                            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Anna\r\nEND:VCARD\r\n";
    // Turning off and on again starts a new look-up now that the folder exists.
    dispatch(DataAction::handleContactsLookupState{false});
    dispatch(DataAction::handleContactsLookupState{true});
    queue->drain();
    EXPECT_EQ(state().people->contacts, (Names{"Jan Nowak", "Anna"}));
}

}  // namespace
}  // namespace zt::testing
