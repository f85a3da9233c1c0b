/*
 * Keeps three most-recently-used lists, newest first and at most 15 each: people name groups,
 * places and dates. The lists are converted to and from JSON text. recordUsedTags moves each value
 * of one applied description to the front. encoded and decode make the storage round trip, with
 * dates written as seconds from the reference date.
 */
#include "AppLogic/Storage/RecentlyUsedNLTTags.h"

#include <algorithm>
#include <typeinfo>

#include "tagging/places/Place.h"

namespace zt {
namespace {

template <class T, class Equal>
void moveToFront(std::vector<T>& list, const T& value, Equal equal) {
    // Only the first matching entry is erased. Every insertion goes through here, so a list holds
    // each value at most once under its predicate.
    auto it = std::find_if(list.begin(), list.end(), [&](const T& entry) { return equal(entry, value); });
    if (it != list.end()) list.erase(it);
    list.insert(list.begin(), value);
}

template <class T>
void trimOne(std::vector<T>& list) {
    // One pop is enough because each record adds at most one entry per list: a full list of 15
    // grows to 16 and returns to 15.
    if (list.size() > RecentlyUsedNLTTags::maximumCount) list.pop_back();
}

template <class T>
void truncate(std::vector<T>& list) {
    // Decoded lists can be of any length, so they are cut instead of popped; the first 15, which
    // are the newest, stay.
    if (list.size() > RecentlyUsedNLTTags::maximumCount) list.resize(RecentlyUsedNLTTags::maximumCount);
}

}  // namespace

void RecentlyUsedNLTTags::recordUsedTags(const std::optional<UsedTags>& describe) {
    if (!describe) return;
    // An empty people list is not recorded.
    if (describe->people && !describe->people->empty()) {
        moveToFront(people, *describe->people, [](const auto& a, const auto& b) { return a == b; });
    }
    if (describe->date) {
        moveToFront(dates, *describe->date, [](const auto& a, const auto& b) { return a == b; });
    }
    if (describe->place) {
        // Same class and same search text: location records compare by object,
        // so a place read back from storage would never match its new twin.
        moveToFront(places, describe->place, [](const auto& a, const auto& b) {
            return a && b && typeid(*a) == typeid(*b) && a->searchText == b->searchText;
        });
    }
    trimOne(people);
    trimOne(dates);
    trimOne(places);
}

std::optional<std::string> RecentlyUsedNLTTags::encoded() const {
    try {
        OrderedJson object = OrderedJson::object();
        object["people"] = people;
        OrderedJson placeArray = OrderedJson::array();
        for (const auto& place : places) {
            // A null place makes the whole encoding fail; the entry is not simply skipped.
            if (!place) return std::nullopt;
            placeArray.push_back(place->toJson());
        }
        object["places"] = std::move(placeArray);
        OrderedJson dateArray = OrderedJson::array();
        // Dates are stored as seconds since the reference date, which decode turns back with
        // dateFromReferenceSeconds.
        for (const auto& date : dates) dateArray.push_back(secondsSinceReferenceDate(date));
        object["dates"] = std::move(dateArray);
        // Throws on text that is not UTF-8.
        return object.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<RecentlyUsedNLTTags> RecentlyUsedNLTTags::decode(std::string_view json, std::string* error) {
    auto failed = [&](const std::string& reason) -> std::optional<RecentlyUsedNLTTags> {
        if (error) *error = reason;
        return std::nullopt;
    };
    OrderedJson object;
    try {
        object = OrderedJson::parse(json);
    } catch (const nlohmann::json::exception& e) {
        return failed(std::string("The data couldn't be read because it isn't in the correct format. ") + e.what());
    }
    if (!object.is_object()) return failed("The data couldn't be read because it isn't in the correct format.");
    for (const char* key : {"people", "places", "dates"}) {
        if (!object.contains(key)) {
            return failed(std::string("The data couldn't be read because it is missing the key \"") + key + "\".");
        }
        // All three keys exist at this point, so indexing by them does not add anything to the
        // object.
        if (!object[key].is_array()) {
            return failed(std::string("The data couldn't be read because \"") + key + "\" is not a list.");
        }
    }
    RecentlyUsedNLTTags tags;
    for (const auto& entry : object["people"]) {
        // Unlike a bad place, one malformed people entry fails the whole decode.
        if (!entry.is_array()) return failed("The data couldn't be read because \"people\" holds a non-list.");
        std::vector<std::string> names;
        for (const auto& name : entry) {
            if (!name.is_string()) return failed("The data couldn't be read because \"people\" holds a non-text.");
            names.push_back(name.get<std::string>());
        }
        tags.people.push_back(std::move(names));
    }
    for (const auto& entry : object["places"]) {
        // One place that no longer decodes is dropped; the others stay.
        auto place = LocatedPlace::decode(entry);
        if (place) tags.places.push_back(place.place);
    }
    for (const auto& entry : object["dates"]) {
        // Unlike a bad place, a date that is not a number fails the whole decode.
        if (!entry.is_number()) return failed("The data couldn't be read because \"dates\" holds a non-number.");
        tags.dates.push_back(dateFromReferenceSeconds(entry.get<double>()));
    }
    truncate(tags.people);
    truncate(tags.places);
    truncate(tags.dates);
    return tags;
}

}  // namespace zt
