/*
 * Turns a file's metadata into the texts the inspector fields show, finds which fields agree
 * across a selection, and turns typed text back into a new edit or a refusal. editField and
 * editPeople call the ReadableMetadata with* methods and wrap the outcome with accepted or
 * refused, so a null edit always ends as a refusal. Completion and group-tag expansion both walk
 * the people list, contacts and genealogy names in that order through forEachCandidate, and both
 * stop the walk early. tokensToAdd expands group tags first and only then drops names already
 * present or repeated.
 */
#include "interface/panels/inspector/InspectorEditing.h"

#include <algorithm>

#include "AppLogic/Data/DataState.h"
#include "interface/controls/text/ZVTokenSourceField.h"
#include "tagging/places/CoordinateText.h"

namespace zt::ui {

namespace {

// An absent value and an empty one both show as an empty field.
QString text(const std::optional<std::string>& value) {
    return value ? QString::fromStdString(*value) : QString();
}

// The candidates in completion order: the people list, contacts, genealogy names.
template <class Visit>
void forEachCandidate(const PeopleData& people, Visit&& visit) {
    // A false return from the visitor ends the whole walk, not just the current list.
    // peopleCompletions uses this to stop at its limit, and expandedTokens uses it to stop at the
    // first matching entry.
    for (const auto* list : {&people.people, &people.contacts, &people.peopleGedcom}) {
        for (const std::string& name : *list) {
            if (!visit(name)) return;
        }
    }
}

// Whether a name begins with the typed text, ignoring case as QString does.
// Names are kept as UTF-8: the ASCII beginning of a name (the usual case) is
// compared in place, so a million names take no million conversions.
class PrefixIgnoringCase {
public:
    // Example: typed "Jo" folds to "jo", so asciiHead_ is "jo" and wholeAscii_ is true. Typed
    // "Zoë" folds to "zoë", so asciiHead_ is "zo" and wholeAscii_ is false.
    explicit PrefixIgnoringCase(const QString& typed) : typed_(typed) {
        const QString folded = typed.toCaseFolded();
        for (QChar c : folded) {
            // The head ends at the first folded character beyond ASCII; ASCII characters after it
            // are not added.
            if (c.unicode() >= 0x80) break;
            asciiHead_ += static_cast<char>(c.unicode());
        }
        // Both sides count UTF-16 units of the folded text, so the sizes are equal only when every
        // folded character is ASCII.
        wholeAscii_ = asciiHead_.size() == static_cast<std::size_t>(folded.size());
    }
    bool operator()(std::string_view name) const {
        std::size_t i = 0;
        // Only A to Z are lowered here, which matches folding for ASCII letters; the loop also
        // stops where the name runs out.
        for (; i < asciiHead_.size() && i < name.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            if (c >= 0x80) break;  // may fold to ASCII: the slow way decides
            const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
            // Two ASCII characters that differ after lowering cannot match under any folding, so
            // this settles the answer without converting the name.
            if (lower != asciiHead_[i]) return false;
        }
        // Example: typed "jo" against "John" matches 'j' and 'o', so i equals the head size of 2,
        // and a wholly ASCII head answers true.
        if (i == asciiHead_.size()) {
            if (wholeAscii_) return true;
            // An ASCII character never folds to what is not ASCII.
            if (i < name.size() && static_cast<unsigned char>(name[i]) < 0x80) return false;
        } else if (i == name.size()) {
            // Example: typed "alan" against "Al" stops at i = 2, the end of the name, before the
            // head is used up.
            return false;  // shorter than the typed text, all ASCII
        }
        // Reached when a non-ASCII byte interrupted the head, or when the typed text goes on
        // beyond ASCII. The name is converted once and Qt's case-insensitive startsWith decides
        // against the unfolded typed text.
        return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).startsWith(typed_, Qt::CaseInsensitive);
    }

private:
    // Kept unfolded because the slow path passes it to startsWith with Qt::CaseInsensitive.
    QString typed_;
    std::string asciiHead_;  // the folded typed text up to its first character beyond ASCII
    bool wholeAscii_ = false;
};

// Without the invalid flag the panel shows and beeps a refusal only when a save depends on it.
FieldEditResult refused(bool invalid = false) { return {false, nullptr, invalid}; }

// A null result from a with* call becomes a plain refusal, so an accepted result made here always
// carries metadata.
FieldEditResult accepted(ReadableMetadataRef metadata) {
    if (!metadata) return refused();
    return {true, std::move(metadata), false};
}

// Empty text sets the coordinate to 0 rather than removing it. Other text must pass
// isValidGeoocordinate before coordinateForString reads it, and its refusal is not marked invalid.
FieldEditResult editCoordinate(const ReadableMetadata& current, const std::string& typed, bool latitude) {
    double value = 0;
    if (!typed.empty()) {
        if (!isValidGeoocordinate(typed)) return refused();
        value = coordinateForString(typed);
    }
    return accepted(latitude ? current.withLatitude(value) : current.withLongitude(value));
}

}  // namespace

// readable.metadata() is dereferenced, so it must not be null. The place fields stay empty when
// there is no place. The coordinates come from the readable string forms rather than the raw
// numbers.
InspectorFieldValues inspectorFieldValues(const ReadableMetadata& readable, DateTextReader& dates) {
    InspectorFieldValues values;
    const Metadata& metadata = *readable.metadata();
    values.source = readable.source();
    values.description = text(metadata.describe);
    if (const auto& place = metadata.place) {
        values.location = text(place->sublocation);
        values.city = text(place->city);
        values.state = text(place->state);
        values.country = text(place->country);
    }
    values.latitude = text(readable.latitudeString());
    values.longitude = text(readable.longitudeString());
    if (metadata.date) values.date = QString::fromStdString(dates.mediumText(*metadata.date));
    // The optional is copied as it is, so "no list" stays distinct from an empty list when fields
    // are compared.
    values.people = metadata.people;
    return values;
}

// alike compares one member of own with that member of every other selected image. Example: own
// city "Paris" and others "Paris" and "Lyon" leave city out. The early return stops all_of on an
// empty range from reporting every field as shared.
std::vector<InspectorField> sharedFields(const InspectorFieldValues& own, const std::vector<InspectorFieldValues>& others) {
    std::vector<InspectorField> shared;
    if (others.empty()) return shared;
    const auto alike = [&](auto member) {
        return std::all_of(others.begin(), others.end(), [&](const InspectorFieldValues& v) { return v.*member == own.*member; });
    };
    using F = InspectorField;
    using V = InspectorFieldValues;
    // The table's order is the order of the result, with people appended last.
    const std::pair<F, QString V::*> texts[] = {
        {F::date, &V::date},         {F::location, &V::location},   {F::city, &V::city},
        {F::state, &V::state},       {F::country, &V::country},     {F::longitude, &V::longitude},
        {F::latitude, &V::latitude}, {F::description, &V::description},
    };
    for (const auto& [field, member] : texts)
        if (alike(member)) shared.push_back(field);
    if (alike(&V::people)) shared.push_back(F::people);
    return shared;
}

// Longitude and latitude share the place's single location source. The value after the switch
// covers only numbers outside the enumeration.
DataSource fieldSource(InspectorField field, const MetadataSource& source) {
    switch (field) {
        case InspectorField::date: return source.date;
        case InspectorField::location: return source.place.sublocation;
        case InspectorField::city: return source.place.city;
        case InspectorField::state: return source.place.state;
        case InspectorField::country: return source.place.country;
        case InspectorField::longitude:
        case InspectorField::latitude: return source.place.location;
        case InspectorField::description: return source.describe;
        case InspectorField::people: return source.people;
    }
    return DataSource::file;
}

FieldEditResult editField(InspectorField field, const ReadableMetadata* current, const std::string& typed,
                          DateTextReader& dates) {
    // A default result is accepted with no metadata, so the panel sends nothing.
    if (!current) return {};
    switch (field) {
        case InspectorField::date: {
            auto edited = current->withDateText(typed, dates);
            // Only a date that does not read is refused as invalid, which makes the panel beep
            // even when not saving.
            return edited ? accepted(std::move(edited)) : refused(true);
        }
        case InspectorField::location: return accepted(current->withSublocation(typed));
        case InspectorField::city: return accepted(current->withCity(typed));
        case InspectorField::state: return accepted(current->withState(typed));
        case InspectorField::country: return accepted(current->withCountry(typed));
        case InspectorField::longitude: return editCoordinate(*current, typed, false);
        case InspectorField::latitude: return editCoordinate(*current, typed, true);
        case InspectorField::description: return accepted(current->withDescription(typed));
        case InspectorField::people: return refused();  // tokens go through editPeople
    }
    return refused();
}

// Each token goes through QString to strip control characters and back to UTF-8. An absent token
// list is refused, while an empty one clears the people.
FieldEditResult editPeople(const ReadableMetadata* current, const std::optional<std::vector<std::string>>& tokens) {
    if (!current) return {};
    if (!tokens) return refused();
    std::vector<std::string> names;
    names.reserve(tokens->size());
    for (const std::string& token : *tokens) {
        names.push_back(stripControlCharacters(QString::fromStdString(token)).toStdString());
    }
    return accepted(current->withPeople(names));
}

QStringList peopleCompletions(const PeopleData& people, const QString& typed, int limit) {
    // For "#" input, an entry "#team=Ann,Bob" is split at '=' and offered as "#team". An entry
    // without '=' is offered whole.
    const bool groupTag = typed.startsWith(QLatin1Char('#'));
    const PrefixIgnoringCase matches(typed);
    QStringList out;
    forEachCandidate(people, [&](const std::string& name) {
        if (!matches(name)) return true;
        const QString candidate = QString::fromStdString(name);
        if (groupTag) {
            const QStringList pieces = candidate.split(QLatin1Char('='), Qt::SkipEmptyParts);
            out.append(pieces.isEmpty() ? candidate : pieces.first());
        } else {
            out.append(candidate);
        }
        // The count is checked after appending, so the walk ends as soon as out holds limit names.
        return out.size() < limit;
    });
    return out;
}

namespace {

// The tokens without those already present and without repeats, in order.
// A group's people keep the blanks of their entry (" Bob"), so names are
// compared without them.
QStringList withoutPresent(const QStringList& tokens, const QStringList& present) {
    // Present names and earlier tokens are stored trimmed and compared trimmed, but kept tokens
    // keep their blanks. Example: present ["Ann"] and tokens [" Ann", "Bob", "Bob"] give ["Bob"].
    QStringList seen;
    for (const QString& name : present) seen.append(name.trimmed());
    QStringList kept;
    for (const QString& token : tokens) {
        if (seen.contains(token.trimmed())) continue;
        seen.append(token.trimmed());
        kept.append(token);
    }
    return kept;
}

// Plain names pass through unchanged. At the first tag whose entry has members, that entry's
// people are returned on their own, dropping every other token of the batch. A tag with no entry,
// or with no members, adds nothing.
AddedTokens expandedTokens(const PeopleData& people, const QStringList& adding) {
    AddedTokens result;
    for (const QString& token : adding) {
        if (!token.startsWith(QLatin1Char('#'))) {
            result.tokens.append(token);
            continue;
        }
        // The first entry that begins with the tag, compared as UTF-8.
        const std::string tag = token.toStdString();
        std::optional<QString> found;
        forEachCandidate(people, [&](const std::string& name) {
            // The comparison is a case-sensitive byte prefix test, so "#te" also finds
            // "#team=Ann,Bob".
            if (name.compare(0, tag.size(), tag) == 0) found = QString::fromStdString(name);
            return !found;
        });
        if (found) {
            const QString& candidate = *found;
            const QStringList pieces = candidate.split(QLatin1Char('='), Qt::SkipEmptyParts);
            // The members are the last '='-separated piece. Example: "#team=Ann, Bob" gives "Ann,
            // Bob", which the comma split turns into "Ann" and " Bob".
            const QString members = pieces.isEmpty() ? QString() : pieces.last();
            if (!members.isEmpty()) {
                AddedTokens group;
                group.groupExpanded = true;
                for (const QString& name : members.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const QString clean = stripControlCharacters(name);
                    // A member that strips to nothing is not added.
                    if (!clean.isEmpty()) group.tokens.append(clean);
                }
                return group;
            }
        }
    }
    return result;
}

}  // namespace

// Expansion comes first so that group members are also checked against the names already present.
AddedTokens tokensToAdd(const PeopleData& people, const QStringList& adding, const QStringList& present) {
    AddedTokens result = expandedTokens(people, adding);
    result.tokens = withoutPresent(result.tokens, present);
    return result;
}

}  // namespace zt::ui
