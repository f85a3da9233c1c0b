/*
 * Turns actions, and the values nested inside them, into one line of text shaped like the printed
 * form of an enumeration value. Each public describe overload visits an action's variant with one
 * lambda per case and builds its text from the small helpers in the anonymous namespace: one for
 * top-level case names, one for module-qualified ones, and others for labelled payload fields and
 * their values. Wrapper cases call the nested describe overloads, so a single call prints the
 * whole tree of an action. The helpers keep no state between calls, so the overloads can be called
 * in any order.
 */
#include "AppLogic/Actions/ActionPrinter.h"

#include <cstdio>
#include <string_view>

#include "AppLogic/Actions/Visit.h"
#include "AppLogic/Settings/Settings.h"

namespace zt {
namespace {

// Prefix of every qualified name, joined to the type by a dot, so qualified("UIScene") gives
// ZarvoTag.UIScene.
constexpr std::string_view kModule = "ZarvoTag";

// Shared start of nested values and printed objects; both build on this one prefix.
std::string qualified(std::string_view type) {
    std::string text(kModule);
    text += '.';
    text += type;
    return text;
}

// A value of a nested enumeration: "ZarvoTag.Type.case" or "ZarvoTag.Type.case(payload)".
std::string nested(std::string_view type, std::string_view caseName, const std::string& payload = {}) {
    std::string text = qualified(type);
    text += '.';
    text += caseName;
    // An empty payload adds no parentheses, so a case without a payload prints bare, as in
    // ZarvoTag.PreviewUserAction.close.
    if (!payload.empty()) text += "(" + payload + ")";
    return text;
}

// A case of a top-level action: "case" or "case(payload)".
std::string top(std::string_view caseName, const std::string& payload = {}) {
    std::string text(caseName);
    // Same rule as nested but with no module or type in front, so a payload-free case gives just
    // openTutorial, while a wrapper gives gallery(...) around its nested text.
    if (!payload.empty()) text += "(" + payload + ")";
    return text;
}

// The value arrives already formatted by its caller, so labelled adds no quotes of its own;
// labelled("value", "4") gives value: 4.
std::string labelled(std::string_view label, const std::string& value) {
    return std::string(label) + ": " + value;
}

std::string joined(std::initializer_list<std::string> parts) {
    std::string text;
    for (const auto& part : parts) {
        // The separator is added only once some text exists, so the first part gets none. Every
        // caller here passes parts that are never empty, because each one is labelled, quoted or
        // an object/nil form, so no separator is ever lost.
        if (!text.empty()) text += ", ";
        text += part;
    }
    return text;
}

// Text in double quotes with its quotes, backslashes and control characters escaped.
std::string quotedText(std::string_view value) {
    std::string text = "\"";
    // Walks the text byte by byte, so a multi-byte character is copied one byte at a time and
    // comes out unchanged.
    for (char c : value) {
        switch (c) {
            case '"': text += "\\\""; break;
            case '\\': text += "\\\\"; break;
            case '\n': text += "\\n"; break;
            case '\r': text += "\\r"; break;
            case '\t': text += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    // Twelve bytes hold the longest escape this branch can make, six characters
                    // for 0x1f, plus its terminator.
                    char buffer[12];
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
                    text += buffer;
                } else {
                    text += c;
                }
        }
    }
    text += '"';
    return text;
}

std::string boolean(bool value) { return value ? "true" : "false"; }

std::string integer(long long value) { return std::to_string(value); }

// Present optionals print wrapped and absent ones print nil with no wrapper: optionalInt(3) gives
// Optional(3), optionalText("Ann") gives Optional("Ann"), and an empty optional gives nil.
std::string optionalWrap(const std::string& inner) { return "Optional(" + inner + ")"; }

std::string optionalText(const std::optional<std::string>& value) {
    return value ? optionalWrap(quotedText(*value)) : "nil";
}

std::string optionalInt(const std::optional<int>& value) { return value ? optionalWrap(integer(*value)) : "nil"; }

// Objects print as their type; their contents do not go into the log.
template <class Ref>
std::string object(const Ref& ref, std::string_view type) {
    // Ref only has to convert to bool. A null reference prints nil; any other prints the qualified
    // type, whatever it points to.
    return ref ? qualified(type) : std::string("nil");
}

template <class Ref>
std::string optionalObject(const Ref& ref, std::string_view type) {
    // Unlike object, a non-null reference is wrapped, giving Optional(ZarvoTag.LocatedPlace).
    // Fields that may hold null use this form, and null still prints a bare nil.
    return ref ? optionalWrap(qualified(type)) : std::string("nil");
}

template <class List, class Print>
std::string list(const List& values, Print print) {
    std::string text = "[";
    bool first = true;
    for (const auto& value : values) {
        if (!first) text += ", ";
        first = false;
        text += print(value);
    }
    return text + "]";
}

std::string strings(const std::vector<std::string>& values) {
    // Each element is quoted and escaped, so {"Ann", "Bob"} gives ["Ann", "Bob"].
    return list(values, [](const std::string& s) { return quotedText(s); });
}

template <class List>
std::string objects(const List& values, std::string_view type) {
    return list(values, [type](const auto& ref) { return object(ref, type); });
}

std::string url(const FileUrl& path) { return fileUrlText(path); }

std::string detector(MetadataDetector flags) {
    // The flag set prints as its raw integer, not as named flags; a raw value of 5 gives
    // ZarvoTag.MetadataDetector(rawValue: 5).
    return qualified("MetadataDetector") + "(rawValue: " + integer(flags.rawValue()) + ")";
}

std::string folderSort(FolderSort sort) {
    // Switches on the integer rather than the enumerators, so a value outside the three named
    // cases still prints, as its raw number: 7 gives ZarvoTag.FolderSort(rawValue: 7).
    switch (static_cast<int>(sort)) {
        case 0: return nested("FolderSort", "none");
        case 1: return nested("FolderSort", "fileName");
        case 2: return nested("FolderSort", "exifDate");
        default: return qualified("FolderSort") + "(rawValue: " + integer(static_cast<int>(sort)) + ")";
    }
}

std::string imageTypes(const std::vector<ImageType>& types) {
    // Each type prints as a nested value named by imageTypeName, inside a bracketed list.
    return list(types, [](ImageType type) { return nested("ImageType", imageTypeName(type)); });
}

std::string workerBlocker(const std::optional<WorkerBlocker>& blocker) {
    if (!blocker) return "nil";
    // A present blocker prints its info as a quoted, escaped field inside the Optional wrapper:
    // Optional(ZarvoTag.WorkerBlocker(info: "...")).
    return optionalWrap(qualified("WorkerBlocker") + "(" + labelled("info", quotedText(blocker->info)) + ")");
}

}  // namespace

std::string fileUrlText(const FileUrl& path) {
    static constexpr std::string_view kKept = "-._~/!$&'()*+,;=:@";
    std::string text = "file://";
    for (char c : path.string()) {
        // The unsigned cast makes bytes 0x80 and above compare as large values rather than
        // negative ones, and keeps the nibble shifts below within 0 to 15.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            kKept.find(c) != std::string_view::npos) {
            text += c;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            text += '%';
            // High nibble first, then low. For a space, 0x20 >> 4 is 2 and 0x20 & 0xF is 0, which
            // gives %20.
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        }
    }
    return text;
}

// UIScene::places gives ZarvoTag.UIScene.places; the case name comes from uiSceneName.
std::string describe(UIScene scene) { return nested("UIScene", uiSceneName(scene)); }

std::string describe(ToolbarButton button) { return nested("ToolbarButton", toolbarButtonName(button)); }

// Has no payload cases, so each enumerator prints as a bare nested value.
std::string describe(InterfaceStatelessAction action) {
    switch (action) {
        case InterfaceStatelessAction::initial: return nested("InterfaceStatelessAction", "initial");
        case InterfaceStatelessAction::clearLoacationsSearchField:
            return nested("InterfaceStatelessAction", "clearLoacationsSearchField");
    }
    // Reached only by a value matching neither enumerator.
    return {};
}

std::string describe(const TopView& view) {
    // TopView has a single case here. Its place prints without a label, so a null place gives
    // ZarvoTag.TopView.mapView(nil).
    return std::visit(Overloaded{[](const TopView::mapView& c) {
                          return nested("TopView", "mapView", optionalObject(c.place, "LocatedPlace"));
                      }},
                      view.value);
}

std::string describe(const ToolbarUserAction& action) {
    constexpr std::string_view T = "ToolbarUserAction";
    return std::visit(Overloaded{[&](const ToolbarUserAction::clicked& c) {
                          // The button prints through its own describe, giving
                          // ZarvoTag.ToolbarUserAction.clicked(button:
                          // ZarvoTag.ToolbarButton.people).
                          return nested(T, "clicked", labelled("button", describe(c.button)));
                      }},
                      action.value);
}

std::string describe(const GalleryUserAction& action) {
    constexpr std::string_view T = "GalleryUserAction";
    using A = GalleryUserAction;
    return std::visit(
        Overloaded{
            [&](const A::activate& c) {
                // Selected items print only as their type, one per element, so three items give
                // galleryItems: [ZarvoTag.GalleryItem, ZarvoTag.GalleryItem,
                // ZarvoTag.GalleryItem].
                return nested(T, "activate", labelled("galleryItems", objects(c.galleryItems, "GalleryItem")));
            },
            [&](const A::deactivate& c) {
                return nested(T, "deactivate", labelled("galleryItems", objects(c.galleryItems, "GalleryItem")));
            },
            [&](const A::didChangeGridSlider& c) {
                // A slider value of 4 gives ZarvoTag.GalleryUserAction.didChangeGridSlider(value:
                // 4).
                return nested(T, "didChangeGridSlider", labelled("value", integer(c.value)));
            },
            [&](const A::showItemInFinder& c) {
                return nested(T, "showItemInFinder", labelled("item", object(c.item, "GalleryItem")));
            },
            [&](const A::openItemInDefaultApp& c) {
                return nested(T, "openItemInDefaultApp", labelled("item", object(c.item, "GalleryItem")));
            },
            [&](const A::didClickFilterButton& c) {
                // The filter prints as the detector's raw value, not as flag names.
                return nested(T, "didClickFilterButton", labelled("value", detector(c.value)));
            },
            [&](const A::didClickHideTaggedButton&) { return nested(T, "didClickHideTaggedButton"); },
            [&](const A::openPreview&) { return nested(T, "openPreview"); },
            [&](const A::didClearFilter&) { return nested(T, "didClearFilter"); },
        },
        action.value);
}

std::string describe(const FolderUserAction& action) {
    constexpr std::string_view T = "FolderUserAction";
    using A = FolderUserAction;
    return std::visit(
        Overloaded{
            [&](const A::activate& c) {
                // Two labelled fields joined with a comma: activate(folder: ZarvoTag.FolderItem,
                // sorting: ZarvoTag.FolderSort.fileName), with the usual module and type in front.
                return nested(T, "activate",
                              joined({labelled("folder", object(c.folder, "FolderItem")),
                                      labelled("sorting", folderSort(c.sorting))}));
            },
            [&](const A::deleteRoot& c) {
                return nested(T, "deleteRoot", labelled("folder", object(c.folder, "FolderItem")));
            },
            [&](const A::appendRoot& c) { return nested(T, "appendRoot", labelled("folderURL", url(c.folderURL))); },
            [&](const A::foldAll&) { return nested(T, "foldAll"); },
        },
        action.value);
}

std::string describe(const InspectorUserAction& action) {
    constexpr std::string_view T = "InspectorUserAction";
    using A = InspectorUserAction;
    return std::visit(
        Overloaded{
            [&](const A::update& c) {
                return nested(T, "update", labelled("metadata", object(c.metadata, "ReadableMetadata")));
            },
            [&](const A::showFullScreenView& c) {
                // The full-screen view nests the TopView text inside the payload, so two qualified
                // names appear in one line.
                return nested(T, "showFullScreenView", labelled("view", describe(c.view)));
            },
            [&](const A::reload&) { return nested(T, "reload"); },
            [&](const A::save&) { return nested(T, "save"); },
            [&](const A::error&) { return nested(T, "error"); },
        },
        action.value);
}

std::string describe(const PlacesUserAction& action) {
    constexpr std::string_view T = "PlacesUserAction";
    using A = PlacesUserAction;
    return std::visit(
        Overloaded{
            [&](const A::updatePlaces& c) {
                // An absent text prints as placesText: nil, and a present one as placesText:
                // Optional("...").
                return nested(T, "updatePlaces", labelled("placesText", optionalText(c.placesText)));
            },
            [&](const A::didEnterLocationSearch& c) {
                return nested(T, "didEnterLocationSearch", labelled("searchSequence", quotedText(c.searchSequence)));
            },
            [&](const A::didActivateUserPlace& c) {
                // The place prints without a label, as Optional(ZarvoTag.Place) or nil.
                return nested(T, "didActivateUserPlace", optionalObject(c.place, "Place"));
            },
            [&](const A::didApplyActivePlaceToPlaces& c) {
                // Both fields print without labels, as in didApplyActivePlaceToPlaces("Home", nil)
                // after the qualified prefix.
                return nested(T, "didApplyActivePlaceToPlaces",
                              joined({quotedText(c.title), optionalObject(c.customPlace, "LocatedPlace")}));
            },
            [&](const A::reload&) { return nested(T, "reload"); },
            [&](const A::save&) { return nested(T, "save"); },
            [&](const A::didApplyActivePlaceToMetadata&) { return nested(T, "didApplyActivePlaceToMetadata"); },
        },
        action.value);
}

std::string describe(const PeopleUserAction& action) {
    constexpr std::string_view T = "PeopleUserAction";
    using A = PeopleUserAction;
    return std::visit(
        Overloaded{
            [&](const A::updatePeople& c) {
                return nested(T, "updatePeople", labelled("peopleText", optionalText(c.peopleText)));
            },
            [&](const A::updateGedcomPeople& c) {
                return nested(T, "updateGedcomPeople", labelled("peopleText", optionalText(c.peopleText)));
            },
            [&](const A::updateRelationships& c) {
                return nested(T, "updateRelationships",
                              labelled("relationshipsText", optionalText(c.relationshipsText)));
            },
            [&](const A::makeContactsLookup& c) {
                // The flag prints as true or false after its label.
                return nested(T, "makeContactsLookup", labelled("enabled", boolean(c.enabled)));
            },
            [&](const A::reloadPeople&) { return nested(T, "reloadPeople"); },
            [&](const A::savePeople&) { return nested(T, "savePeople"); },
            [&](const A::saveGedcomPeople&) { return nested(T, "saveGedcomPeople"); },
            [&](const A::reloadRelationships&) { return nested(T, "reloadRelationships"); },
            [&](const A::saveRelationships&) { return nested(T, "saveRelationships"); },
        },
        action.value);
}

std::string describe(const TaggingUserAction& action) {
    constexpr std::string_view T = "TaggingUserAction";
    using A = TaggingUserAction;
    return std::visit(
        Overloaded{
            [&](const A::parseDescription& c) {
                return nested(T, "parseDescription", labelled("text", quotedText(c.text)));
            },
            [&](const A::selectReusedDataForDescription& c) {
                // The three optional indexes print independently; names 2 with the others absent
                // gives (names: Optional(2), date: nil, place: nil).
                return nested(T, "selectReusedDataForDescription",
                              joined({labelled("names", optionalInt(c.names)), labelled("date", optionalInt(c.date)),
                                      labelled("place", optionalInt(c.place))}));
            },
            [&](const A::applyLocation& c) { return nested(T, "applyLocation", labelled("name", quotedText(c.name))); },
            [&](const A::applyRelationship& c) {
                return nested(T, "applyRelationship", labelled("relationship", quotedText(c.relationship)));
            },
            [&](const A::applyPeople& c) { return nested(T, "applyPeople", labelled("people", quotedText(c.people))); },
            [&](const A::applyPlace& c) {
                // place may be null and prints nil then; placeName is always quoted, even when
                // empty.
                return nested(T, "applyPlace",
                              joined({labelled("place", optionalObject(c.place, "LocatedPlace")),
                                      labelled("placeName", quotedText(c.placeName))}));
            },
            [&](const A::applyDescription&) { return nested(T, "applyDescription"); },
        },
        action.value);
}

std::string describe(const SettingsUserAction& action) {
    constexpr std::string_view T = "SettingsUserAction";
    using A = SettingsUserAction;
    return std::visit(
        Overloaded{
            [&](const A::updateImageTypes& c) {
                return nested(T, "updateImageTypes", labelled("types", imageTypes(c.types)));
            },
            [&](const A::updateMakeCopy& c) {
                return nested(T, "updateMakeCopy", labelled("should", boolean(c.should)));
            },
            [&](const A::updateRenameUsingDateFormat& c) {
                return nested(T, "updateRenameUsingDateFormat", labelled("should", boolean(c.should)));
            },
            [&](const A::updateBackupFolder& c) {
                // The folder prints without a label and without the Optional wrapper, so the
                // payload is ZarvoTag.BackupFolderItem or nil.
                return nested(T, "updateBackupFolder", object(c.folder, "BackupFolderItem"));
            },
            [&](const A::updateDrop& c) { return nested(T, "updateDrop", labelled("move", boolean(c.move))); },
            [&](const A::finishEditing&) { return nested(T, "finishEditing"); },
            [&](const A::showBackupsFolderInFinder&) { return nested(T, "showBackupsFolderInFinder"); },
        },
        action.value);
}

std::string describe(const PreviewUserAction& action) {
    constexpr std::string_view T = "PreviewUserAction";
    using A = PreviewUserAction;
    return std::visit(Overloaded{
                          [&](const A::lastViewed& c) {
                              // Only the item's type is logged, never which item was last viewed.
                              return nested(T, "lastViewed", labelled("item", object(c.item, "GalleryItem")));
                          },
                          [&](const A::close&) { return nested(T, "close"); },
                      },
                      action.value);
}

// Wrapper cases print their case name around the nested text with no label, as in
// gallery(ZarvoTag.GalleryUserAction.openPreview); cases without a payload print as a bare name
// such as checkForUpdates.
std::string describe(const UserAction& action) {
    using A = UserAction;
    return std::visit(Overloaded{
                          [](const A::toolbar& c) { return top("toolbar", describe(c.action)); },
                          [](const A::gallery& c) { return top("gallery", describe(c.action)); },
                          [](const A::folder& c) { return top("folder", describe(c.action)); },
                          [](const A::inspector& c) { return top("inspector", describe(c.action)); },
                          [](const A::places& c) { return top("places", describe(c.action)); },
                          [](const A::people& c) { return top("people", describe(c.action)); },
                          [](const A::tagging& c) { return top("tagging", describe(c.action)); },
                          [](const A::settings& c) { return top("settings", describe(c.action)); },
                          [](const A::preview& c) { return top("preview", describe(c.action)); },
                          [](const A::openUserManual&) { return top("openUserManual"); },
                          [](const A::openTutorial&) { return top("openTutorial"); },
                          [](const A::checkForUpdates&) { return top("checkForUpdates"); },
                          [](const A::openFeedback&) { return top("openFeedback"); },
                          [](const A::openMailingList&) { return top("openMailingList"); },
                          [](const A::openLogsFolder&) { return top("openLogsFolder"); },
                          [](const A::openWhatsNew&) { return top("openWhatsNew"); },
                          [](const A::openSupport&) { return top("openSupport"); },
                          [](const A::closeTopView&) { return top("closeTopView"); },
                      },
                      action.value);
}

std::string describe(const GalleryInterfaceAction& action) {
    constexpr std::string_view T = "GalleryInterfaceAction";
    using A = GalleryInterfaceAction;
    return std::visit(Overloaded{
                          [&](const A::blockInterface& c) {
                              // The blocker prints as blocker: nil or blocker:
                              // Optional(ZarvoTag.WorkerBlocker(info: "...")).
                              return nested(T, "blockInterface", labelled("blocker", workerBlocker(c.blocker)));
                          },
                          [&](const A::changeGridItem& c) {
                              // A size of 3 gives
                              // ZarvoTag.GalleryInterfaceAction.changeGridItem(size: 3).
                              return nested(T, "changeGridItem", labelled("size", integer(c.size)));
                          },
                      },
                      action.value);
}

std::string describe(const AppAction& action) {
    constexpr std::string_view T = "AppAction";
    using A = AppAction;
    return std::visit(Overloaded{
                          [&](const A::showInFinder& c) { return nested(T, "showInFinder", labelled("url", url(c.url))); },
                          [&](const A::openUrl& c) { return nested(T, "openUrl", labelled("url", c.url)); },
                          [&](const A::openPreview&) { return nested(T, "openPreview"); },
                          [&](const A::closePreview&) { return nested(T, "closePreview"); },
                      },
                      action.value);
}

std::string describe(const InterfaceAction& action) {
    using A = InterfaceAction;
    return std::visit(
        Overloaded{
            [](const A::updateScreen& c) { return top("updateScreen", labelled("forScene", describe(c.forScene))); },
            [](const A::showViewOnTop& c) { return top("showViewOnTop", labelled("view", describe(c.view))); },
            [](const A::gallery& c) { return top("gallery", describe(c.action)); },
            [](const A::app& c) { return top("app", describe(c.action)); },
            [](const A::displaySplashScreen&) { return top("displaySplashScreen"); },
            [](const A::displayMainScreen&) { return top("displayMainScreen"); },
            [](const A::toggleSidebar&) { return top("toggleSidebar"); },
            [](const A::closeViewOnTop&) { return top("closeViewOnTop"); },
        },
        action.value);
}

// Store actions print unqualified at the top level. Cases that share a payload with a nested user
// action use the same helpers, so applyLocation(name: "Oslo") here matches the payload of
// ZarvoTag.TaggingUserAction.applyLocation(name: "Oslo").
std::string describe(const DataAction& action) {
    using A = DataAction;
    return std::visit(
        Overloaded{
            [](const A::activateFolder& c) {
                return top("activateFolder", joined({labelled("item", object(c.item, "FolderItem")),
                                                     labelled("sorting", folderSort(c.sorting))}));
            },
            [](const A::deleteRootFolder& c) {
                return top("deleteRootFolder", labelled("item", object(c.item, "FolderItem")));
            },
            [](const A::appendRootFolder& c) { return top("appendRootFolder", labelled("usingUrl", url(c.usingUrl))); },
            [](const A::appendMasterFolder& c) {
                return top("appendMasterFolder", labelled("usingUrl", url(c.usingUrl)));
            },
            [](const A::reloadFolder& c) { return top("reloadFolder", labelled("item", object(c.item, "FolderItem"))); },
            [](const A::sortingFolderFinished& c) {
                return top("sortingFolderFinished",
                           joined({labelled("item", object(c.item, "FolderItem")),
                                   labelled("sortedItems", list(c.sortedItems, [](const FileUrl& u) { return url(u); }))}));
            },
            [](const A::selectGalleryItems& c) {
                return top("selectGalleryItems", labelled("items", objects(c.items, "GalleryItem")));
            },
            [](const A::deselectGalleryItems& c) {
                return top("deselectGalleryItems", labelled("items", objects(c.items, "GalleryItem")));
            },
            [](const A::hideTaggedItems& c) { return top("hideTaggedItems", labelled("active", boolean(c.active))); },
            [](const A::filterItems& c) { return top("filterItems", labelled("filter", detector(c.filter))); },
            [](const A::updateMetadata& c) {
                return top("updateMetadata", labelled("metadata", object(c.metadata, "ReadableMetadata")));
            },
            [](const A::updatePlaceLocation& c) {
                return top("updatePlaceLocation", labelled("place", optionalObject(c.place, "LocatedPlace")));
            },
            [](const A::updatePlaces& c) { return top("updatePlaces", labelled("places", objects(c.places, "Place"))); },
            [](const A::appendUserPlaceToMetadata& c) {
                return top("appendUserPlaceToMetadata", labelled("place", optionalObject(c.place, "Place")));
            },
            [](const A::updateSearchPlaces& c) {
                return top("updateSearchPlaces", labelled("places", objects(c.places, "LocatedPlace")));
            },
            [](const A::appendActivePlaceToPlaces& c) {
                return top("appendActivePlaceToPlaces",
                           joined({labelled("title", quotedText(c.title)),
                                   labelled("customPlace", optionalObject(c.customPlace, "LocatedPlace"))}));
            },
            [](const A::initiateLocationSearch& c) {
                return top("initiateLocationSearch", labelled("address", quotedText(c.address)));
            },
            [](const A::completeLocationSearch& c) {
                return top("completeLocationSearch", labelled("foundPlaces", objects(c.foundPlaces, "LocatedPlace")));
            },
            [](const A::updatePeople& c) { return top("updatePeople", labelled("people", strings(c.people))); },
            [](const A::updatePeopleGedcom& c) {
                return top("updatePeopleGedcom", labelled("people", strings(c.people)));
            },
            [](const A::updateRelationships& c) {
                return top("updateRelationships", labelled("relationships", strings(c.relationships)));
            },
            [](const A::initiateImageDescriptionParsing& c) {
                return top("initiateImageDescriptionParsing", labelled("text", quotedText(c.text)));
            },
            [](const A::completeImageDescriptionParsing& c) {
                // The label here is describe, the field's name, and a present value prints only as
                // Optional(ZarvoTag.DescribeData).
                return top("completeImageDescriptionParsing",
                           labelled("describe", optionalObject(c.describe, "DescribeData")));
            },
            [](const A::selectReusedDataForDescription& c) {
                return top("selectReusedDataForDescription",
                           joined({labelled("names", optionalInt(c.names)), labelled("date", optionalInt(c.date)),
                                   labelled("place", optionalInt(c.place))}));
            },
            [](const A::applyImageDescriptionPlace& c) {
                return top("applyImageDescriptionPlace",
                           joined({labelled("place", optionalObject(c.place, "LocatedPlace")),
                                   labelled("placeName", quotedText(c.placeName))}));
            },
            [](const A::applyLocation& c) { return top("applyLocation", labelled("name", quotedText(c.name))); },
            [](const A::applyRelationship& c) {
                return top("applyRelationship", labelled("relationship", quotedText(c.relationship)));
            },
            [](const A::applyPeople& c) { return top("applyPeople", labelled("people", quotedText(c.people))); },
            [](const A::updateImageTypes& c) { return top("updateImageTypes", labelled("types", imageTypes(c.types))); },
            [](const A::updateMakeCopy& c) { return top("updateMakeCopy", labelled("should", boolean(c.should))); },
            [](const A::updateRenameUsingDateFormat& c) {
                return top("updateRenameUsingDateFormat", labelled("should", boolean(c.should)));
            },
            [](const A::updateBackupFolder& c) {
                // Printed like the settings action: unlabelled, and not wrapped in Optional when
                // present.
                return top("updateBackupFolder", object(c.folder, "BackupFolderItem"));
            },
            [](const A::updateDrop& c) { return top("updateDrop", labelled("move", boolean(c.move))); },
            [](const A::handleContactsLookupState& c) {
                return top("handleContactsLookupState", labelled("enabled", boolean(c.enabled)));
            },
            [](const A::updateContacts& c) { return top("updateContacts", labelled("contacts", strings(c.contacts))); },
            [](const A::deactivateFolder&) { return top("deactivateFolder"); },
            [](const A::loadActiveGalleryItemMetadata&) { return top("loadActiveGalleryItemMetadata"); },
            [](const A::saveMetedataToSelectedGalleryItems&) { return top("saveMetedataToSelectedGalleryItems"); },
            [](const A::reloadPlaces&) { return top("reloadPlaces"); },
            [](const A::savePlaces&) { return top("savePlaces"); },
            [](const A::appendActivePlaceToMetadata&) { return top("appendActivePlaceToMetadata"); },
            [](const A::reloadPeople&) { return top("reloadPeople"); },
            [](const A::savePeople&) { return top("savePeople"); },
            [](const A::saveGedcomPeople&) { return top("saveGedcomPeople"); },
            [](const A::reloadRelationships&) { return top("reloadRelationships"); },
            [](const A::saveRelationships&) { return top("saveRelationships"); },
            [](const A::applyImageDescription&) { return top("applyImageDescription"); },
        },
        action.value);
}

}  // namespace zt
