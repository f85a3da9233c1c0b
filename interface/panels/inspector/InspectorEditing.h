#pragma once
// The inspector's rules: what each field shows of the edited metadata, how a
// typed value becomes a new edit (or is refused), and the people field's
// completion and group tags. Free functions of plain values, main thread.
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Actions/Payloads.h"
#include "metadata/reading/ReadableMetadata.h"

namespace zt {
class PeopleData;
}

namespace zt::ui {

enum class InspectorField { date, location, city, state, country, longitude, latitude, description, people };

// What the fields show of one edit, with each value's source.
struct InspectorFieldValues {
    QString description, location, city, state, country, latitude, longitude, date;
    std::optional<std::vector<std::string>> people;
    MetadataSource source;
};

// The date in the medium style of the user's locale, without the time; ""
// without a date. Coordinates as degrees, minutes and seconds.
InspectorFieldValues inspectorFieldValues(const ReadableMetadata& metadata, DateTextReader& dates);

// The source flag that goes with a field.
DataSource fieldSource(InspectorField field, const MetadataSource& source);

// The fields that show the same in `own` and in every one of `others` (the
// other selected images): they show their value, the rest "Several values".
// Nothing is shared without others to compare with.
std::vector<InspectorField> sharedFields(const InspectorFieldValues& own, const std::vector<InspectorFieldValues>& others);

struct FieldEditResult {
    bool accepted = true;
    // The new edit to send; none: send nothing.
    ReadableMetadataRef metadata;
    // The field shows its value as invalid and the user is told (a beep).
    bool invalid = false;
};

// The edit of one text field. Without metadata every text is accepted and
// nothing is sent. Dates are read as the reader reads them (a day keeps the
// photo's time of day, a typed time is kept); an empty coordinate is 0, a text
// that is not a coordinate or out of range is refused.
FieldEditResult editField(InspectorField field, const ReadableMetadata* current, const std::string& text,
                          DateTextReader& dates);
// The people field's edit: its tokens, without control characters; none
// (the field was never given a list) is refused.
FieldEditResult editPeople(const ReadableMetadata* current, const std::optional<std::vector<std::string>>& tokens);

// The first `limit` names that begin with the typed text, ignoring case: the
// people list, then contacts, then the genealogy names, duplicates kept. For
// a typed "#", a group tag is offered as its name ("#team" of "#team=Ann,Bob").
// The bound keeps each key quick with a million names.
constexpr int kMaxPeopleCompletions = 50;
QStringList peopleCompletions(const PeopleData& people, const QString& typed, int limit = kMaxPeopleCompletions);

struct AddedTokens {
    QStringList tokens;
    // A group tag was replaced by its people ("GroupTag-Executed").
    bool groupExpanded = false;
};

// The tokens to add for those being added: names as they are; a group tag
// ("#team") found at the start of a people entry ("#team=Ann, Bob") gives
// that entry's people in place of the whole batch ("Ann", " Bob": split at
// commas, not trimmed); a group tag that no entry begins with is dropped.
// A name already among `present` (the field's tokens) or added earlier in
// the batch is not added again: an image names each person once.
AddedTokens tokensToAdd(const PeopleData& people, const QStringList& adding, const QStringList& present = {});

}  // namespace zt::ui
