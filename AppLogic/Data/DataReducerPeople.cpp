// People, relationships, GEDCOM names and contacts.
#include <utility>

#include "AppLogic/Data/DataReducerCases.h"
#include "AppLogic/Data/ReducerQueue.h"
#include "platform/base/PrintLine.h"
#include "tagging/places/ListFiles.h"

namespace zt {
namespace {

// The people and GEDCOM files are both loaded with this pair of arguments, and the relationships
// file is loaded with the pair below it.
constexpr const char* kPeopleStart = "Start parcing people string";
constexpr const char* kPeopleEnd = "End parcing people string";
constexpr const char* kRelationshipsStart = "Start parcing relationships string";
constexpr const char* kRelationshipsEnd = "End parcing relationships string";

// Any thread: the provider is the only thing it touches.
std::vector<std::string> fetchNames(ContactsProvider& provider) {
    // If the provider sets error, the error is only logged and the names it returned are still
    // passed on, so a failure looks the same as whatever list came back.
    std::optional<std::string> error;
    auto names = provider.fetchNames(error);
    if (error) printLine("failed to fetch contacts, error: " + *error);
    return names;
}

// The new PeopleData is wrapped in a fresh shared const object, so holders of the old state keep
// their people untouched, and only the people part of the state is swapped.
DataState withPeople(DataReducer& reducer, const DataState& state, PeopleData people) {
    return reducer.copyWithChanges(state, {.people = std::make_shared<const PeopleData>(std::move(people))});
}

// The lists as they are; the refusals of the files just read.
DataState withRefusals(DataReducer& reducer, const DataState& state, ListRefusals refused) {
    // When the refusals are equal, the same state object is returned and no new people object is
    // built, so a reload that refused nothing new leaves state.people identical.
    const auto& p = *state.people;
    if (refused == p.refused) return state;
    return withPeople(reducer, state,
                      PeopleData(p.people, p.peopleGedcom, p.contacts, p.relationships, std::move(refused)));
}

// Queues updateContacts with `names` unless a later look-up (or switching
// it off) was asked for since `number` was taken.
std::function<void(std::vector<std::string>)> contactsAnswer(const ReducerQueue& queue, std::uint64_t number) {
    // The returned callback may run on any thread because it only posts. The isLatest check
    // happens on the queue's turn, so a next() taken after the answer arrived but before the post
    // ran still voids it.
    return [post = queue.poster(), requestsRef = queue.requests(), dispatch = queue.dispatch(),
            number](std::vector<std::string> names) {
        post([requestsRef, dispatch, number, names = std::move(names)] {
            // Look-up 3 answering after look-up 4 was requested is dropped here, and contacts stay
            // as they were.
            if (!requestsRef->contacts.isLatest(number)) return;
            dispatch(DataAction::updateContacts{names});
        });
    };
}

}  // namespace

// Each update case rebuilds PeopleData with one field taken from the action, carrying the other
// four over, refusals included.
DataState reduceCase(DataReducer& reducer, const DataAction::updatePeople& action, const DataState& state) {
    const auto& p = *state.people;
    return withPeople(reducer, state, PeopleData(action.people, p.peopleGedcom, p.contacts, p.relationships, p.refused));
}

DataState reduceCase(DataReducer& reducer, const DataAction::updatePeopleGedcom& action, const DataState& state) {
    const auto& p = *state.people;
    return withPeople(reducer, state, PeopleData(p.people, action.people, p.contacts, p.relationships, p.refused));
}

DataState reduceCase(DataReducer& reducer, const DataAction::updateRelationships& action, const DataState& state) {
    const auto& p = *state.people;
    return withPeople(reducer, state, PeopleData(p.people, p.peopleGedcom, p.contacts, action.relationships, p.refused));
}

DataState reduceCase(DataReducer& reducer, const DataAction::updateContacts& action, const DataState& state) {
    const auto& p = *state.people;
    return withPeople(reducer, state, PeopleData(p.people, p.peopleGedcom, action.contacts, p.relationships, p.refused));
}

// Both files are read now, but only the new refusals are returned; the lists themselves arrive
// through the two posted actions on a later turn.
DataState reduceCase(DataReducer& reducer, const DataAction::reloadPeople&, const DataState& state) {
    using Settings::PeopleSettings;
    const auto& p = *state.people;
    // Starts from the current refusals and is passed to both loads by pointer, so the second load
    // sees whatever the first recorded.
    ListRefusals refused = p.refused;
    auto people = reducer.loadList(PeopleSettings::peopleFileName, kPeopleStart, kPeopleEnd, &refused);
    auto gedcom = reducer.loadList(PeopleSettings::gedcomFileName, kPeopleStart, kPeopleEnd, &refused);
    ReducerQueue queue(reducer);
    // One turn: the people list, then the GEDCOM names.
    queue.post([dispatch = queue.dispatch(), people = std::move(people), gedcom = std::move(gedcom)] {
        dispatch(DataAction::updatePeople{people});
        dispatch(DataAction::updatePeopleGedcom{gedcom});
    });
    return withRefusals(reducer, state, std::move(refused));
}

// Each save case writes the joined list with the current refusals and returns the state unchanged,
// so nothing in the state records the save.
DataState reduceCase(DataReducer& reducer, const DataAction::savePeople&, const DataState& state) {
    reducer.saveText(joinLines(state.people->people), Settings::PeopleSettings::peopleFileName,
                     state.people->refused);
    return state;
}

DataState reduceCase(DataReducer& reducer, const DataAction::saveGedcomPeople&, const DataState& state) {
    reducer.saveText(joinLines(state.people->peopleGedcom), Settings::PeopleSettings::gedcomFileName,
                     state.people->refused);
    return state;
}

// Follows the same pattern as reloadPeople, for the relationships file alone.
DataState reduceCase(DataReducer& reducer, const DataAction::reloadRelationships&, const DataState& state) {
    ListRefusals refused = state.people->refused;
    auto relationships = reducer.loadList(Settings::PeopleSettings::relationshipsFileName, kRelationshipsStart,
                                          kRelationshipsEnd, &refused);
    ReducerQueue queue(reducer);
    queue.post([dispatch = queue.dispatch(), relationships = std::move(relationships)] {
        dispatch(DataAction::updateRelationships{relationships});
    });
    return withRefusals(reducer, state, std::move(refused));
}

DataState reduceCase(DataReducer& reducer, const DataAction::saveRelationships&, const DataState& state) {
    reducer.saveText(joinLines(state.people->relationships), Settings::PeopleSettings::relationshipsFileName,
                     state.people->refused);
    return state;
}

DataState reduceCase(DataReducer& reducer, const DataAction::handleContactsLookupState& action, const DataState& state) {
    // A request matching the current setting returns at once, so repeated toggles start no extra
    // look-up.
    if (action.enabled == state.settings->contactsLookupEnabled) return state;
    if (action.enabled) {
        lookUpContacts(reducer);
    } else {
        // Off means off: this also voids every look-up still under way.
        ReducerQueue queue(reducer);
        // Taking next() makes every earlier number stale. The empty answer then posts an
        // updateContacts that clears the contacts, unless a later look-up is started before it
        // runs.
        contactsAnswer(queue, requestsOf(reducer).contacts.next())({});
    }
    // Only the flag is stored here; the contacts themselves change through the posted
    // updateContacts.
    return reducer.copyWithChanges(state,
                                   {.settings = state.settings->copy({.contactsLookupEnabled = action.enabled})});
}

// Takes a new number first, so this look-up voids any earlier one still pending, whichever path
// below ends up answering.
void lookUpContacts(DataReducer& reducer) {
    ReducerQueue queue(reducer);
    auto answer = contactsAnswer(queue, requestsOf(reducer).contacts.next());
    std::shared_ptr<ContactsProvider> provider = reducer.context().contacts;
    if (!provider) {
        // With no provider, an empty list is answered, which clears the contacts on the next turn.
        answer({});
        return;
    }
    if (provider->authorizationStatus() == ContactsAuthorizationStatus::authorized) {
        // When access is already authorized, the names are read right here on the calling thread
        // and then posted.
        answer(fetchContacts(reducer));
        return;
    }
    // The provider answers on its own thread; the names are read there too.
    // A provider lives until its completion has run, so the plain pointer
    // holds (a shared one could end the provider on its own thread).
    ContactsProvider* answering = provider.get();
    // Any other status asks for access. A refusal answers with an empty list, and the error text
    // is ignored.
    provider->requestAccess([answering, answer](bool granted, std::optional<std::string>) {
        answer(granted ? fetchNames(*answering) : std::vector<std::string>{});
    });
}

// Unlike lookUpContacts, this reads synchronously, with no request number and no authorization
// check.
std::vector<std::string> fetchContacts(DataReducer& reducer) {
    const auto& provider = reducer.context().contacts;
    if (!provider) return {};
    return fetchNames(*provider);
}

}  // namespace zt
