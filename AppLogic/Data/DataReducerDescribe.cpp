// Free-text descriptions.
#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "AppLogic/Data/DataReducerCases.h"
#include "AppLogic/Data/ReducerQueue.h"
#include "platform/base/PrintLine.h"

namespace zt {
namespace {

// The providers the parser is asked to use.
constexpr int kServiceProvider = 2;


using InfoLog = std::function<void(std::string_view message, std::string_view function)>;

// What a parse found, or none without a result.
DescribeDataRef describeFrom(const std::string& text, const std::shared_ptr<ZVParserResult>& result,
                             const InfoLog& logInfo) {
    // A null result gives a null describe, and completeImageDescriptionParsing then stores no
    // description at all.
    if (!result) return nullptr;
    LocatedPlaceRef place;
    // A place is made only from a location with a non-empty address; otherwise the place stays
    // null and mergeDescribe leaves the photo's place untouched.
    if (auto location = result->location()) {
        auto address = location->address();
        if (address && !address->empty()) place = std::make_shared<LocatedPlace>(*address, location);
    }
    // The sentence and the names it holds stay in the local log.
    printLine("metadata description: \"" + text + "\" parsed with \n result:" + result->description());
    const std::string parsed = "*** --- Parsed Result ---: \"" + text + "\" parsed with \n result:" + result->description();
    // The parsed line goes to the context's logInfo when one is set, otherwise to the print log,
    // where the line above has already gone.
    if (logInfo) {
        logInfo(parsed, "initiateImageDescriptionParcing(using:peopleData:)");
    } else {
        printLine(parsed);
    }
    // No recognised person is no people given: the photo keeps its own.
    std::optional<std::vector<std::string>> people;
    if (auto persons = result->persons(); !persons.empty()) people = std::move(persons);
    return std::make_shared<const DescribeData>(text, std::move(place), result->date(), std::move(people));
}

// Only the description of the active data is replaced; folder, gallery items, editing record and
// place search carry over, and the last field restarts as an empty set. The state must have active
// data.
DataState withDescribe(DataReducer& reducer, const DataState& state, DescribeDataRef describe) {
    const auto& active = *state.active;
    return reducer.copyWithChanges(
        state, {.active = std::make_shared<const ActiveData>(active.folder, active.galleryItems, std::move(describe),
                                                             active.imageEditing, active.placeSearch,
                                                             GalleryItemSet{})});
}

// A recent value at `index`, when the index is given and inside the list; -1
// (a click on a value already shown) counts as not given.
template <class T>
const T* recentAt(const std::vector<T>& list, const std::optional<int>& index) {
    // For a list of three, index 2 gives the third entry, while 3, -1 or no index give null, so
    // that value keeps its current one.
    if (!index || *index < 0 || static_cast<std::size_t>(*index) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(*index)];
}

// Starts a parse of `text` with the user's people lists; exactly one
// completeImageDescriptionParsing follows on the main queue, unless a later
// parse has answered first.
void initiateImageDescriptionParcing(DataReducer& reducer, const std::string& text, const PeopleData& peopleData) {
    ReducerQueue queue(reducer);
    // The number is taken before any early return, so an empty text or a failed parser also
    // competes in the same numbering as every other parse.
    const auto number = requestsOf(reducer).textParse.next();
    auto complete = [post = queue.poster(), requestsRef = queue.requests(), dispatch = queue.dispatch(),
                     number](DescribeDataRef describe) {
        post([requestsRef, dispatch, number, describe = std::move(describe)] {
            // This check runs on the main queue, just before dispatch, so whether an answer is
            // still wanted is judged against the parses applied by then.
            if (!requestsRef->textParse.acceptNewerThanApplied(number)) return;
            dispatch(DataAction::completeImageDescriptionParsing{describe});
        });
    };
    // An empty text skips the parser and still posts a completion, which clears the shown
    // description.
    if (text.empty()) {
        complete(nullptr);
        return;
    }

    const auto& context = reducer.context();
    // Without a configuration factory in the context, config stays null and the failure path below
    // runs.
    auto config = context.textRecognitionConfig ? context.textRecognitionConfig() : nullptr;
    if (config) {
        config->updateEventParserServiceProvider(kServiceProvider);
        config->updateGeocoderServiceProvider(kServiceProvider);
    }
    TextRecognitionEngine* engine = context.textRecognition;
    std::shared_ptr<ZVPeopleEntitled> entitled;
    if (engine) {
        // The names handed to the parser are the people list, then contacts, then GEDCOM names, in
        // that order; no duplicates are removed here.
        auto relationships = engine->composeRelationshipsFrom(engine->buildRelationshipsListUsing(peopleData.relationships));
        std::vector<std::string> people = peopleData.people;
        people.insert(people.end(), peopleData.contacts.begin(), peopleData.contacts.end());
        people.insert(people.end(), peopleData.peopleGedcom.begin(), peopleData.peopleGedcom.end());
        entitled = engine->entitledUsingPeople(people, relationships);
    }
    std::shared_ptr<ZVEventParser> parser;
    // A parser is built only when engine, configuration and entitled people all exist.
    if (engine && config && entitled) parser = engine->parserUsingConfiguration(config, entitled);
    if (!parser) {
        printLine("Failed to initialize text parser.\nConfig: " + (config ? config->description() : "nil") +
                  ".\nPeopleEntitled:  " + (entitled ? entitled->description() : "nil"));
        complete(nullptr);
        return;
    }
    // The newest parser only is held; an earlier one answers on its own.
    reducer.parserSlot() = parser;
    // The callback holds copies of complete, text and logInfo, not the reducer; its second
    // argument is ignored, and a null result still completes.
    parser->parseText(text, [complete, text, logInfo = context.logInfo](std::shared_ptr<ZVParserResult> result,
                                                                         std::optional<std::string>) {
        complete(describeFrom(text, result, logInfo));
    });
}

}  // namespace

DataState reduceCase(DataReducer& reducer, const DataAction::initiateImageDescriptionParsing& action,
                     const DataState& state) {
    // The state comes back unchanged; the description changes only when the completion action
    // arrives. state.people must be set.
    initiateImageDescriptionParcing(reducer, action.text, *state.people);
    return state;
}

DataState reduceCase(DataReducer& reducer, const DataAction::completeImageDescriptionParsing& action,
                     const DataState& state) {
    return withDescribe(reducer, state, action.describe);
}

DataState reduceCase(DataReducer& reducer, const DataAction::selectReusedDataForDescription& action,
                     const DataState& state) {
    // Each field starts from the current description, or from empty text and no values when there
    // is none.
    const auto& current = state.active->describe;
    std::string text = current ? current->text : std::string();
    std::optional<std::vector<std::string>> people = current ? current->people : std::nullopt;
    std::optional<TimePoint> date = current ? current->date : std::nullopt;
    LocatedPlaceRef place = current ? current->place : nullptr;

    const auto& context = reducer.context();
    auto send = [&](const char* name) {
        if (context.sendEvent) context.sendEvent(name);
    };
    // The three indices are applied on their own terms. Names 0, date -1 and no place take the
    // first recent people list, keep the current date and place, and send one event.
    const RecentlyUsedNLTTags& recent = *state.settings->recentTags;
    if (const auto* names = recentAt(recent.people, action.names)) {
        people = *names;
        send("QuickAdd-Keyword");
    }
    if (const auto* recentDate = recentAt(recent.dates, action.date)) {
        date = *recentDate;
        send("QuickAdd-Date");
    }
    if (const auto* recentPlace = recentAt(recent.places, action.place)) {
        place = *recentPlace;
        send("QuickAdd-Location");
    }
    // The text always carries over from the current description; only the chosen recent values
    // replace their fields.
    return withDescribe(reducer, state,
                        std::make_shared<const DescribeData>(std::move(text), std::move(place), date, std::move(people)));
}

DataState reduceCase(DataReducer& reducer, const DataAction::applyImageDescriptionPlace& action, const DataState& state) {
    const auto& editing = state.active->imageEditing;
    // Without an editing record there is nothing to merge into.
    if (!editing) return state;
    const auto& describe = state.active->describe;
    // The described text, people and date are merged, but the action's place stands in for the
    // described one.
    auto merged = mergeDescribe(reducer, editing->metadata, describe ? describe->text : std::string(),
                                describe ? describe->people : std::nullopt, action.place,
                                describe ? describe->date : std::nullopt);
    if (!merged) return state;
    // When withSublocation gives nothing, the merged record keeps its place without the name.
    if (auto named = merged->withSublocation(action.placeName)) merged = std::move(named);
    return reducer.updateImageEditing(state, std::move(merged));
}

DataState reduceCase(DataReducer& reducer, const DataAction::applyImageDescription&, const DataState& state) {
    const auto& editing = state.active->imageEditing;
    const auto& describe = state.active->describe;
    if (!editing || !describe) return state;

    std::string text = describe->text;
    // Every '#' is dropped before the text is written, so "#beach day" is stored as "beach day";
    // the describe state keeps the original.
    text.erase(std::remove(text.begin(), text.end(), '#'), text.end());
    auto merged = mergeDescribe(reducer, editing->metadata, text, describe->people, describe->place, describe->date);

    // The recent tags are copied, not changed in place, and are recorded even when the merge
    // yields nothing.
    auto recent = std::make_shared<RecentlyUsedNLTTags>(*state.settings->recentTags);
    recent->recordUsedTags(RecentlyUsedNLTTags::UsedTags{describe->people, describe->place, describe->date});
    DataState next = reducer.copyWithChanges(state, {.settings = state.settings->copy({.recentTags = recent})});
    // The next state already holds the new recent tags, so the editing update builds on it.
    if (!merged) return next;
    return reducer.updateImageEditing(next, std::move(merged));
}

ReadableMetadataRef mergeDescribe(DataReducer&, const ReadableMetadataRef& metadata, const std::string& text,
                                  const std::optional<std::vector<std::string>>& people, const LocatedPlaceRef& place,
                                  const std::optional<TimePoint>& date) {
    if (!metadata) return nullptr;
    ReadableMetadataRef current = metadata;
    bool changed = false;
    // A null from a with* call counts as no change and keeps the record reached so far.
    auto take = [&](ReadableMetadataRef next) {
        if (!next) return;
        current = std::move(next);
        changed = true;
    };
    // Only what the sentence gave is applied; an empty list erases nobody.
    if (people && !people->empty()) take(current->withPeople(people));
    if (place) take(current->withPlace(place, std::nullopt));
    // A recognised day keeps the photo's time of day.
    if (date) take(current->withDay(*date));
    ReadableMetadataRef answer;
    // Without a text the description stays as it is.
    if (!text.empty()) answer = current->withDescription(text);
    // Should withDescription give null, any earlier change is still returned; with no text and no
    // change the answer is null.
    if (!answer && changed) answer = current;
    printLine("updated metadata: " + (answer ? answer->debugDescription() : std::string("nil")));
    return answer;
}

}  // namespace zt
