#include <fstream>

#include "DataCasesHarness.h"
#include "platform/contacts/VCardContactStore.h"

namespace zt::testing {
namespace {

using PeopleCasesTest = DataCasesTest;
using Names = std::vector<std::string>;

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
    writeListFile("Names.txt", "Anna\nB\nBob\n");
    writeListFile("GEDCOM.txt", "Jan Kowalski\n");
    const DataState before = state();
    PrintLineCapture capture;
    dispatch(DataAction::reloadPeople{});
    EXPECT_EQ(state().people, before.people);
    EXPECT_EQ(capture.lines(),
              (Names{"Start parcing people string", "skiping token \"B\" - not enought characters", "Tokens total: 2",
                     "End parcing people string", "Start parcing people string", "Tokens total: 1",
                     "End parcing people string"}));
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
    const Case cases[] = {
        {DataAction::updatePeople{{}}, DataAction::savePeople{}, "Names.txt", ""},
        {DataAction::updatePeople{{"Anna", "Bob"}}, DataAction::savePeople{}, "Names.txt", "Anna\nBob\n"},
        {DataAction::updatePeopleGedcom{{"Jan Kowalski"}}, DataAction::saveGedcomPeople{}, "GEDCOM.txt", "Jan Kowalski\n"},
        {DataAction::updateRelationships{{"brother"}}, DataAction::saveRelationships{}, "Relationships.txt", "brother\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        start();
        dispatch(c.update);
        const DataState before = state();
        dispatch(c.save);
        EXPECT_EQ(state().people, before.people);
        EXPECT_EQ(readFile(listFile(c.file)), c.text);
    }
}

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
    const Case cases[] = {
        {ContactsAuthorizationStatus::notDetermined, true, {"Anna", "Bob"}, 1},
        {ContactsAuthorizationStatus::notDetermined, false, {}, 0},
        {ContactsAuthorizationStatus::denied, false, {}, 0},
        {ContactsAuthorizationStatus::restricted, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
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
        contacts->accessRequests[0](c.granted, c.granted ? std::nullopt : std::optional<std::string>("denied"));
        EXPECT_EQ(contacts->fetches, c.fetches);
        queue->drain();
        EXPECT_EQ(dispatchedNames(), Names{"updateContacts"});
        EXPECT_EQ(state().people->contacts, c.contacts);
    }
}

TEST_F(PeopleCasesTest, LateGrantAfterSwitchingOffDispatchesNothing) {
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
    const fs::path folder = listFile("..") / "contacts";
    auto store = std::make_shared<VCardContactStore>([folder] { return folder; });
    DataContext c = context();
    c.contacts = store;
    start(c);

    dispatch(DataAction::handleContactsLookupState{true});
    ASSERT_TRUE(queue->drainUntil([&] { return !dispatched.empty(); }));
    EXPECT_EQ(dispatchedNames(), Names{"updateContacts"});
    EXPECT_TRUE(state().people->contacts.empty());

    fs::create_directories(folder);
    std::ofstream(folder / "people.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Nowak;Jan;;;\r\nEND:VCARD\r\n"
                                            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Anna\r\nEND:VCARD\r\n";
    dispatch(DataAction::handleContactsLookupState{false});
    dispatch(DataAction::handleContactsLookupState{true});
    queue->drain();
    EXPECT_EQ(state().people->contacts, (Names{"Jan Nowak", "Anna"}));
}

}  // namespace
}  // namespace zt::testing
