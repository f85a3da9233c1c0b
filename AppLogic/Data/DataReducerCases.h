#pragma once
// One function per data action case, grouped by the file that carries them
// out. The reducer's single visit calls reduceCase for whichever case it holds.
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Data/DataReducer.h"

namespace zt {

// Folders, gallery and selection (DataReducer.cpp).
DataState reduceCase(DataReducer& reducer, const DataAction::deleteRootFolder& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::appendRootFolder& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::appendMasterFolder& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::reloadFolder& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::selectGalleryItems& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::deselectGalleryItems& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::hideTaggedItems& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::filterItems& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::updateMetadata& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::deactivateFolder& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::loadActiveGalleryItemMetadata& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::appendActivePlaceToMetadata& action, const DataState& state);

// Loading a folder (DataReducerFolders.cpp).
DataState reduceCase(DataReducer& reducer, const DataAction::activateFolder& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::sortingFolderFinished& action, const DataState& state);

// Writing tags into the selected images (DataReducerWriting.cpp).
DataState reduceCase(DataReducer& reducer, const DataAction::saveMetedataToSelectedGalleryItems& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::applyLocation& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::applyRelationship& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::applyPeople& action, const DataState& state);

// A stored place without a position, chosen to be written into the selected
// images: found first, stored with its position, then written
// (DataReducerPlaces.cpp).
DataState resolvePlaceToApply(DataReducer& reducer, const std::string& name, const DataState& state);

// Settings (DataReducerSettings.cpp).
DataState reduceCase(DataReducer& reducer, const DataAction::updateImageTypes& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::updateMakeCopy& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::updateRenameUsingDateFormat& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::updateBackupFolder& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::updateDrop& action, const DataState& state);

// Places and location search (DataReducerPlaces.cpp).
DataState reduceCase(DataReducer& reducer, const DataAction::updatePlaceLocation& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::updatePlaces& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::appendUserPlaceToMetadata& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::updateSearchPlaces& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::appendActivePlaceToPlaces& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::initiateLocationSearch& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::completeLocationSearch& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::reloadPlaces& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::savePlaces& action, const DataState& state);

// People, relationships, GEDCOM names and contacts (DataReducerPeople.cpp).
DataState reduceCase(DataReducer& reducer, const DataAction::updatePeople& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::updatePeopleGedcom& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::updateRelationships& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::updateContacts& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::reloadPeople& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::savePeople& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::saveGedcomPeople& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::reloadRelationships& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::saveRelationships& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::handleContactsLookupState& action, const DataState& state);
// Reads the contact names when the look-up is on: at once when access is
// granted, otherwise after asking; then queues updateContacts with them.
void lookUpContacts(DataReducer& reducer);
// Every contact's full name; a failure prints one line and keeps the names so far.
std::vector<std::string> fetchContacts(DataReducer& reducer);

// Free-text descriptions (DataReducerDescribe.cpp).
DataState reduceCase(DataReducer& reducer, const DataAction::initiateImageDescriptionParsing& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::completeImageDescriptionParsing& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::selectReusedDataForDescription& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::applyImageDescriptionPlace& action, const DataState& state);
DataState reduceCase(DataReducer& reducer, const DataAction::applyImageDescription& action, const DataState& state);
// Merges parsed values into metadata; none without metadata or without any change.
ReadableMetadataRef mergeDescribe(DataReducer& reducer, const ReadableMetadataRef& metadata, const std::string& text,
                                  const std::optional<std::vector<std::string>>& people, const LocatedPlaceRef& place,
                                  const std::optional<TimePoint>& date);

}  // namespace zt
