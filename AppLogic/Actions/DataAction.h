/*
 * Declares the data store's actions as one struct per case, each holding that case's payload
 * fields, with all of the structs gathered into the variant Case. describe(DataAction) in the
 * printer visits an action with one lambda per alternative and prints each case under its own name
 * with its fields labelled. A case added here needs its struct listed in Case and a matching
 * handler there, or std::visit has no handler to call for that alternative.
 */
#pragma once
// Actions of the data store, in declaration order (payload cases first): the
// position of a case is its index in `Case`.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AppLogic/Actions/Payloads.h"

namespace zt {

struct DataAction {
    struct activateFolder { FolderItemRef item; FolderSort sorting; };
    struct deleteRootFolder { FolderItemRef item; };
    struct appendRootFolder { FileUrl usingUrl; };
    struct appendMasterFolder { FileUrl usingUrl; };
    struct reloadFolder { FolderItemRef item; };
    struct sortingFolderFinished { FolderItemRef item; std::vector<FileUrl> sortedItems; };
    // Printed as a list of type names only, one per element in the set's iteration order.
    struct selectGalleryItems { GalleryItemSet items; };
    struct deselectGalleryItems { GalleryItemSet items; };
    struct hideTaggedItems { bool active; };
    // The detector prints as its raw integer, not as named flags.
    struct filterItems { MetadataDetector filter; };
    struct updateMetadata { ReadableMetadataRef metadata; };
    struct updatePlaceLocation { LocatedPlaceRef place; };  // may be null
    struct updatePlaces { std::vector<PlaceRef> places; };
    struct appendUserPlaceToMetadata { PlaceRef place; };  // may be null
    struct updateSearchPlaces { std::vector<LocatedPlaceRef> places; };
    // title prints as a quoted, escaped string, and customPlace prints as nil or
    // Optional(ZarvoTag.LocatedPlace).
    struct appendActivePlaceToPlaces { std::string title; LocatedPlaceRef customPlace; };  // may be null
    struct initiateLocationSearch { std::string address; };
    struct completeLocationSearch { std::vector<LocatedPlaceRef> foundPlaces; };
    struct updatePeople { std::vector<std::string> people; };
    struct updatePeopleGedcom { std::vector<std::string> people; };
    struct updateRelationships { std::vector<std::string> relationships; };
    struct initiateImageDescriptionParsing { std::string text; };
    // Printed under the label describe, so a present value appears as describe:
    // Optional(ZarvoTag.DescribeData).
    struct completeImageDescriptionParsing { DescribeDataRef describe; };  // may be null
    // Each index may be absent independently of the others and then prints as nil.
    struct selectReusedDataForDescription {
        std::optional<int> names;
        std::optional<int> date;
        std::optional<int> place;
    };
    // placeName prints quoted whether or not place is null.
    struct applyImageDescriptionPlace { LocatedPlaceRef place; std::string placeName; };  // place may be null
    struct applyLocation { std::string name; };
    struct applyRelationship { std::string relationship; };
    struct applyPeople { std::string people; };
    struct updateImageTypes { std::vector<ImageType> types; };
    struct updateMakeCopy { bool should; };
    struct updateRenameUsingDateFormat { bool should; };
    // When present it prints as ZarvoTag.BackupFolderItem, without the Optional wrapper that other
    // nullable fields get.
    struct updateBackupFolder { BackupFolderItemRef folder; };  // unlabelled
    struct updateDrop { bool move; };
    struct handleContactsLookupState { bool enabled; };
    struct updateContacts { std::vector<std::string> contacts; };
    // From here on the cases carry no payload and print as a bare case name with no parentheses.
    struct deactivateFolder {};
    struct loadActiveGalleryItemMetadata {};
    struct saveMetedataToSelectedGalleryItems {};
    struct reloadPlaces {};
    struct savePlaces {};
    struct appendActivePlaceToMetadata {};
    struct reloadPeople {};
    struct savePeople {};
    struct saveGedcomPeople {};
    struct reloadRelationships {};
    struct saveRelationships {};
    // Last alternative of Case, because the payload-free cases are declared after all the payload
    // cases.
    struct applyImageDescription {};
    using Case = std::variant<
        activateFolder, deleteRootFolder, appendRootFolder, appendMasterFolder, reloadFolder, sortingFolderFinished,
        selectGalleryItems, deselectGalleryItems, hideTaggedItems, filterItems, updateMetadata, updatePlaceLocation,
        updatePlaces, appendUserPlaceToMetadata, updateSearchPlaces, appendActivePlaceToPlaces, initiateLocationSearch,
        completeLocationSearch, updatePeople, updatePeopleGedcom, updateRelationships, initiateImageDescriptionParsing,
        completeImageDescriptionParsing, selectReusedDataForDescription, applyImageDescriptionPlace, applyLocation,
        applyRelationship, applyPeople, updateImageTypes, updateMakeCopy, updateRenameUsingDateFormat,
        updateBackupFolder, updateDrop, handleContactsLookupState, updateContacts, deactivateFolder,
        loadActiveGalleryItemMetadata, saveMetedataToSelectedGalleryItems, reloadPlaces, savePlaces,
        appendActivePlaceToMetadata, reloadPeople, savePeople, saveGedcomPeople, reloadRelationships,
        saveRelationships, applyImageDescription>;
    ZT_ACTION_CASES(DataAction)
};

}  // namespace zt
