/*
 * Declares the tree of user intents that the window reports. UserAction has one wrapper case for
 * each area: toolbar, gallery, folder, inspector, places, people, tagging, settings and preview.
 * Each wrapper holds that area's own action type, and UserAction also has cases with no payload
 * for the help and support commands. Every action type follows one pattern: nested case structs, a
 * Case variant over them, and ZT_ACTION_CASES, which adds the value member and a constructor from
 * any case. A nested action is therefore built case by case, for example
 * UserAction{UserAction::places{PlacesUserAction::save{}}}. Payloads are shared references, paths,
 * strings, flags and small values, whose types come from Payloads.h and InterfaceTypes.h.
 */
#pragma once
// Every intent of the user, handed to User::perform. One struct per case, in
// declaration order (payload cases first); each action type holds its case in
// a variant, so a switch over it (std::visit) misses no case.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AppLogic/Actions/InterfaceTypes.h"
#include "AppLogic/Actions/Payloads.h"

namespace zt {

// The buttons a toolbar click can name; toolbarButtonName gives a name for each one.
enum class ToolbarButton { sidebar, relationships, people, gedcom, places, settings };
const char* toolbarButtonName(ToolbarButton button);

// This type has only one case, but it still uses a variant, so it is visited the same way as every
// other action type.
struct ToolbarUserAction {
    struct clicked { ToolbarButton button; };
    using Case = std::variant<clicked>;
    // Expands to `Case value` plus a constructor template that is enabled only when Case can be
    // built from the argument. Because it is not explicit, a clicked{...} converts implicitly
    // wherever a ToolbarUserAction is expected.
    ZT_ACTION_CASES(ToolbarUserAction)
};

struct GalleryUserAction {
    // Both selection cases carry a set rather than one item, so a single action can add or remove
    // many items. Items already in or out of the selection make no difference.
    struct activate { GalleryItemSet galleryItems; };    // add to the selection
    struct deactivate { GalleryItemSet galleryItems; };  // remove from the selection
    // The slider's raw integer, as the control reports it.
    struct didChangeGridSlider { int value; };
    // These two cases name the one item they act on, whatever the current selection is.
    struct showItemInFinder { GalleryItemRef item; };
    struct openItemInDefaultApp { GalleryItemRef item; };
    struct didClickFilterButton { MetadataDetector value; };  // the clicked filter's flag
    struct didClickHideTaggedButton {};
    struct openPreview {};
    struct didClearFilter {};
    using Case = std::variant<activate, deactivate, didChangeGridSlider, showItemInFinder, openItemInDefaultApp,
                              didClickFilterButton, didClickHideTaggedButton, openPreview, didClearFilter>;
    ZT_ACTION_CASES(GalleryUserAction)
};

struct FolderUserAction {
    // The chosen folder travels together with the sort mode that should apply to it.
    struct activate { FolderItemRef folder; FolderSort sorting; };
    struct deleteRoot { FolderItemRef folder; };
    // Only a path: deleteRoot, by contrast, names an existing item.
    struct appendRoot { FileUrl folderURL; };
    struct foldAll {};
    using Case = std::variant<activate, deleteRoot, appendRoot, foldAll>;
    ZT_ACTION_CASES(FolderUserAction)
};

struct InspectorUserAction {
    // Carries a whole metadata record as the inspector now holds it, not a single edited field.
    struct update { ReadableMetadataRef metadata; };
    // A TopView, so the inspector can ask for the full-screen map, optionally with a place.
    struct showFullScreenView { TopView view; };
    struct reload {};
    struct save {};
    struct error {};
    using Case = std::variant<update, showFullScreenView, reload, save, error>;
    ZT_ACTION_CASES(InspectorUserAction)
};

struct PlacesUserAction {
    // The optional lets "no text" differ from an empty string; the people and relationship updates
    // below use the same form.
    struct updatePlaces { std::optional<std::string> placesText; };
    struct didEnterLocationSearch { std::string searchSequence; };
    struct didActivateUserPlace { PlaceRef place; };  // unlabelled; may be null
    struct didApplyActivePlaceToPlaces {              // unlabelled pair
        std::string title;
        LocatedPlaceRef customPlace;  // may be null
    };
    struct reload {};
    struct save {};
    struct didApplyActivePlaceToMetadata {};
    using Case = std::variant<updatePlaces, didEnterLocationSearch, didActivateUserPlace, didApplyActivePlaceToPlaces,
                              reload, save, didApplyActivePlaceToMetadata>;
    ZT_ACTION_CASES(PlacesUserAction)
};

struct PeopleUserAction {
    struct updatePeople { std::optional<std::string> peopleText; };
    struct updateGedcomPeople { std::optional<std::string> peopleText; };
    struct updateRelationships { std::optional<std::string> relationshipsText; };
    // One flag turns the contacts lookup on or off.
    struct makeContactsLookup { bool enabled; };
    struct reloadPeople {};
    struct savePeople {};
    struct saveGedcomPeople {};
    struct reloadRelationships {};
    struct saveRelationships {};
    using Case = std::variant<updatePeople, updateGedcomPeople, updateRelationships, makeContactsLookup, reloadPeople,
                              savePeople, saveGedcomPeople, reloadRelationships, saveRelationships>;
    ZT_ACTION_CASES(PeopleUserAction)
};

struct TaggingUserAction {
    struct parseDescription { std::string text; };
    // Indexes into the recently used tags; none = not chosen.
    struct selectReusedDataForDescription {
        std::optional<int> names;
        std::optional<int> date;
        std::optional<int> place;
    };
    struct applyLocation { std::string name; };
    struct applyRelationship { std::string relationship; };
    struct applyPeople { std::string people; };
    // placeName is a separate string, so a name can travel even when place is null.
    struct applyPlace { LocatedPlaceRef place; std::string placeName; };  // place may be null
    struct applyDescription {};
    using Case = std::variant<parseDescription, selectReusedDataForDescription, applyLocation, applyRelationship,
                              applyPeople, applyPlace, applyDescription>;
    ZT_ACTION_CASES(TaggingUserAction)
};

struct SettingsUserAction {
    // Carries the whole list of image types, not a single added or removed one.
    struct updateImageTypes { std::vector<ImageType> types; };
    struct updateMakeCopy { bool should; };
    struct updateRenameUsingDateFormat { bool should; };
    struct updateBackupFolder { BackupFolderItemRef folder; };  // unlabelled
    // The one flag of the drop behaviour, named move.
    struct updateDrop { bool move; };
    struct finishEditing {};
    struct showBackupsFolderInFinder {};
    using Case = std::variant<updateImageTypes, updateMakeCopy, updateRenameUsingDateFormat, updateBackupFolder,
                              updateDrop, finishEditing, showBackupsFolderInFinder>;
    ZT_ACTION_CASES(SettingsUserAction)
};

struct PreviewUserAction {
    // The item the preview showed last.
    struct lastViewed { GalleryItemRef item; };
    struct close {};
    using Case = std::variant<lastViewed, close>;
    ZT_ACTION_CASES(PreviewUserAction)
};

// The root of every intent. The first nine cases wrap an area's action; the rest need nothing
// beyond their case, so the handler acts on the case type alone.
struct UserAction {
    struct toolbar { ToolbarUserAction action; };
    struct gallery { GalleryUserAction action; };
    struct folder { FolderUserAction action; };
    struct inspector { InspectorUserAction action; };
    struct places { PlacesUserAction action; };
    struct people { PeopleUserAction action; };
    struct tagging { TaggingUserAction action; };
    struct settings { SettingsUserAction action; };
    struct preview { PreviewUserAction action; };
    struct openUserManual {};
    struct openTutorial {};
    struct checkForUpdates {};
    struct openFeedback {};
    struct openMailingList {};
    struct openLogsFolder {};
    struct openWhatsNew {};
    struct openSupport {};
    struct closeTopView {};
    using Case = std::variant<toolbar, gallery, folder, inspector, places, people, tagging, settings, preview,
                              openUserManual, openTutorial, checkForUpdates, openFeedback, openMailingList,
                              openLogsFolder, openWhatsNew, openSupport, closeTopView>;
    ZT_ACTION_CASES(UserAction)
};

}  // namespace zt
