// Places and location search.
#include <functional>
#include <typeinfo>
#include <utility>

#include "AppLogic/Data/DataReducerCases.h"
#include "AppLogic/Data/ReducerQueue.h"
#include "platform/base/PrintLine.h"
#include "corvane/Conversions.h"
#include "tagging/places/ListFiles.h"
#include "tessaly/Tessaly.h"

namespace zt {
namespace {

// The geocoder service the program always asks for.
constexpr unsigned long kGeocoderService = 1;

// A search result: titled by its own address, else by what was typed.
std::vector<LocatedPlaceRef> searchResults(const std::vector<std::shared_ptr<ZVCorvane>>& records,
                                           const std::string& query) {
    // Null records are skipped, so the result may be shorter than records. With query "Oslo", a
    // record that has no address yields a place titled "Oslo".
    std::vector<LocatedPlaceRef> places;
    for (const auto& record : records) {
        if (!record) continue;
        places.push_back(std::make_shared<LocatedPlace>(record->address().value_or(query), record));
    }
    return places;
}

// A typed place resolved: it keeps the typed text, so it replaces its
// unresolved entry in the places list.
LocatedPlaceRef resolvedPlace(const std::vector<std::shared_ptr<ZVCorvane>>& records, const std::string& query) {
    // Only the first non-null record is used. Returns null when records are empty or all null,
    // which callers treat as not found.
    for (const auto& record : records) {
        if (record) return std::make_shared<LocatedPlace>(query, record);
    }
    return nullptr;
}

// Asks the geocoder for a typed place; `complete` gets it (none when not
// found) on a later turn of the main queue.
void resolvePlace(DataReducer& reducer, const std::string& query, std::function<void(LocatedPlaceRef)> complete) {
    ReducerQueue queue(reducer);
    TessalyInterface* geocoder = reducer.context().geocoder;
    // An empty query or a missing geocoder still answers on a later turn rather than at once, so
    // callers see the same ordering either way.
    if (query.empty() || !geocoder) {
        queue.post([complete] { complete(nullptr); });
        return;
    }
    // The geocoder's error text is ignored, so a failure arrives as zero records and resolves to
    // null. The place is built on the geocoder's callback, and only complete runs through the
    // post.
    geocoder->geocodeAddress(query, kGeocoderService,
                             [post = queue.poster(), complete, query](std::vector<std::shared_ptr<ZVCorvane>> records,
                                                                      std::optional<std::string>) {
                                 post([complete, place = resolvedPlace(records, query)] { complete(place); });
                             });
}

// Yields none when there is no editing record or no source item. The path is used to tie a
// geocoded place to the image it was requested for.
std::optional<std::filesystem::path> editedImage(const DataState& state) {
    const auto& editing = state.active->imageEditing;
    if (!editing || !editing->sourceItem) return std::nullopt;
    return editing->sourceItem->imageUrl;
}

// One line of the places file: line breaks inside a field become blanks, so
// an entry can never split into two.
void queueSavePlaces(DataReducer& reducer) {
    // Posted rather than saved now, so the save reads the places list this case is about to store.
    ReducerQueue queue(reducer);
    queue.post([dispatch = queue.dispatch()] { dispatch(DataAction::savePlaces{}); });
}

}  // namespace

DataState reduceCase(DataReducer& reducer, const DataAction::updatePlaceLocation& action, const DataState& state) {
    // A null place, as from a failed look-up, changes nothing and queues no save.
    if (!action.place) return state;
    std::vector<PlaceRef> places = state.places->places;
    for (auto& place : places) {
        // Only an unresolved entry (exactly a Place) is replaced.
        if (!place) continue;
        const Place& entry = *place;
        // Comparing typeid excludes subclasses such as LocatedPlace, so a resolved entry with the
        // same text stays. Only the first match is replaced; with no match the list is unchanged,
        // but a save is still queued.
        if (typeid(entry) == typeid(Place) && entry.searchText == action.place->searchText) {
            place = action.place;
            break;
        }
    }
    queueSavePlaces(reducer);
    return reducer.copyWithChanges(
        state, {.places = std::make_shared<const PlacesData>(std::move(places), state.places->refused)});
}

// Replaces the list wholesale, keeps the refusals and queues no save.
DataState reduceCase(DataReducer& reducer, const DataAction::updatePlaces& action, const DataState& state) {
    return reducer.copyWithChanges(
        state, {.places = std::make_shared<const PlacesData>(action.places, state.places->refused)});
}

DataState reduceCase(DataReducer& reducer, const DataAction::appendUserPlaceToMetadata& action, const DataState& state) {
    if (!action.place) return state;
    auto& requests = requestsOf(reducer);

    // A LocatedPlace goes straight into the edited metadata; anything else is treated as bare text
    // to geocode.
    if (auto located = std::dynamic_pointer_cast<LocatedPlace>(action.place)) {
        // A place geocoded for one image never goes into another one's record.
        auto& targets = requests.geocodedPlaceTargets;
        // Expired targets are dropped on the way. If this place was recorded for another image
        // than the one now edited, its target is consumed and the state stays unchanged. A place
        // with no target falls through and is applied.
        for (auto it = targets.begin(); it != targets.end();) {
            auto place = it->place.lock();
            if (!place) {
                it = targets.erase(it);
            } else if (place == located) {
                auto image = it->image;
                targets.erase(it);
                if (image != editedImage(state)) return state;
                break;
            } else {
                ++it;
            }
        }
        const auto& editing = state.active->imageEditing;
        if (!editing || !editing->metadata) return state;
        // A null result from withPlace leaves the state as it is.
        auto metadata = editing->metadata->withPlace(located, std::nullopt);
        if (!metadata) return state;
        return reducer.updateImageEditing(state, std::move(metadata));
    }

    // A bare text: resolve it first; the answer comes back as two actions.
    ReducerQueue queue(reducer);
    const std::string query = action.place->searchText;
    // Each bare-text request takes a new number, and the check in complete drops an answer older
    // than one already applied.
    const auto number = requests.placeGeocoding.next();
    auto complete = [requestsRef = queue.requests(), dispatch = queue.dispatch(), number,
                     image = editedImage(state)](LocatedPlaceRef place) {
        if (!requestsRef->placeGeocoding.acceptNewerThanApplied(number)) return;
        if (place) requestsRef->geocodedPlaceTargets.push_back({place, image});
        // A null place is still dispatched to both cases, and each of them returns the state
        // unchanged for null.
        dispatch(DataAction::updatePlaceLocation{place});
        dispatch(DataAction::appendUserPlaceToMetadata{place});
    };
    resolvePlace(reducer, query, complete);
    return state;
}

// Records the current selection as pending before the look-up, so applyLocation can tell later
// whether the selection changed.
DataState resolvePlaceToApply(DataReducer& reducer, const std::string& name, const DataState& state) {
    ReducerQueue queue(reducer);
    auto& requests = requestsOf(reducer);
    const auto number = requests.placeApplyGeocoding.next();
    PendingPlaceApply pending{name, {}};
    for (const auto& item : state.active->galleryItems) pending.images.push_back(item->imageUrl);
    requests.pendingPlaceApply = pending;
    // Not found: the images are told why nothing was written to them.
    auto complete = [requestsRef = queue.requests(), dispatch = queue.dispatch(), number, pending,
                     report = reducer.context().reportWriteProblems](LocatedPlaceRef place) {
        // Unlike placeGeocoding, this uses isLatest, so every answer except the one to the latest
        // request is dropped.
        if (!requestsRef->placeApplyGeocoding.isLatest(number)) return;
        if (!place) {
            requestsRef->pendingPlaceApply.reset();
            printLine("Failed to find the place, nothing written: " + pending.name);
            // Each pending image is listed as not written, and the file count is the number of
            // pending images.
            if (report && !pending.images.empty()) {
                WriteReport problems;
                problems.files = pending.images.size();
                for (const auto& image : pending.images)
                    problems.problems.push_back({image, "the place \"" + pending.name + "\" could not be found", false});
                report(problems);
            }
            return;
        }
        // The located place first replaces its bare entry, so the applyLocation that follows finds
        // it by its search text.
        dispatch(DataAction::updatePlaceLocation{place});
        dispatch(DataAction::applyLocation{pending.name});
        requestsRef->pendingPlaceApply.reset();
    };
    resolvePlace(reducer, name, complete);
    return state;
}

DataState reduceCase(DataReducer& reducer, const DataAction::updateSearchPlaces& action, const DataState& state) {
    return reducer.updatePlaceSearch(state, action.places);
}

DataState reduceCase(DataReducer& reducer, const DataAction::appendActivePlaceToPlaces& action, const DataState& state) {
    const auto& active = *state.active;
    // customPlace wins; otherwise the current search's main place is used. With neither, nothing
    // changes.
    LocatedPlaceRef place = action.customPlace;
    if (!place && active.placeSearch) place = active.placeSearch->mainPlace;
    if (!place) return state;

    // The chosen object itself takes the title.
    place->searchText = action.title;
    std::vector<PlaceRef> places = state.places->places;
    places.push_back(place);

    ReducerQueue queue(reducer);
    // Dispatches the same list stored below. The new active data drops its place search and its
    // just-updated items.
    if (auto dispatch = queue.dispatch()) dispatch(DataAction::updatePlaces{places});
    queueSavePlaces(reducer);
    return reducer.copyWithChanges(
        state, {.active = std::make_shared<const ActiveData>(active.folder, active.galleryItems, active.describe,
                                                             active.imageEditing, nullptr, GalleryItemSet{}),
                .places = std::make_shared<const PlacesData>(std::move(places), state.places->refused)});
}

DataState reduceCase(DataReducer& reducer, const DataAction::initiateLocationSearch& action, const DataState& state) {
    ReducerQueue queue(reducer);
    // The empty-address answer also goes through complete, so it too passes the number check and
    // clears the results with an empty list.
    const auto number = requestsOf(reducer).locationSearch.next();
    auto complete = [requestsRef = queue.requests(), dispatch = queue.dispatch(),
                     number](std::vector<LocatedPlaceRef> found) {
        // A slower answer to an earlier search never replaces a later one.
        if (!requestsRef->locationSearch.acceptNewerThanApplied(number)) return;
        dispatch(DataAction::completeLocationSearch{std::move(found)});
    };
    TessalyInterface* geocoder = reducer.context().geocoder;
    if (action.address.empty() || !geocoder) {
        queue.post([complete] { complete({}); });
        return state;
    }
    // Results are built on the geocoder's callback and then posted. The error text is ignored, so
    // a failure shows as no results.
    geocoder->geocodeAddress(action.address, kGeocoderService,
                             [post = queue.poster(), complete, query = action.address](
                                 std::vector<std::shared_ptr<ZVCorvane>> records, std::optional<std::string>) {
                                 post([complete, places = searchResults(records, query)] { complete(places); });
                             });
    return state;
}

// Both completeLocationSearch and updateSearchPlaces go through updatePlaceSearch; this one runs
// only after the number check in initiateLocationSearch.
DataState reduceCase(DataReducer& reducer, const DataAction::completeLocationSearch& action, const DataState& state) {
    return reducer.updatePlaceSearch(state, action.foundPlaces);
}

DataState reduceCase(DataReducer& reducer, const DataAction::reloadPlaces&, const DataState& state) {
    // Reload replaces the whole places data from the file, refusals included.
    return reducer.copyWithChanges(state, {.places = reducer.loadPlaces(Settings::PlacesSettings::fileName)});
}

DataState reduceCase(DataReducer& reducer, const DataAction::savePlaces&, const DataState& state) {
    // Writes the joined places with the current refusals and leaves the state as it was.
    reducer.saveText(joinPlaces(state.places->places), Settings::PlacesSettings::fileName, state.places->refused);
    return state;
}

}  // namespace zt
