#pragma once
// The data store's reducer: carries out each data action with its side
// effects (records, list files, tag writes, sorting, geocoding, parsing) and
// returns the next state. Runs on the main thread inside the store's
// dispatch; work that finishes elsewhere comes back as new actions posted to
// the main queue.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Actions/DataAction.h"
#include "AppLogic/Actions/InterfaceAction.h"
#include "AppLogic/Actions/UserAction.h"
#include "AppLogic/Data/DataContext.h"
#include "AppLogic/Data/DataState.h"

namespace zt {

// Whether a path names a folder (a link to one counts); false when it cannot be read.
bool isFolder(const std::filesystem::path& url);

// The files of a folder (and of its sub-folders when `descend`) whose
// extension, in lower case, is one of `extensions`, by file name; hidden
// entries are left out.
std::vector<FileUrl> listImageFiles(const std::filesystem::path& folder, bool descend,
                                    const std::vector<std::string>& extensions);

class DataReducer {
public:
    explicit DataReducer(DataContext context);
    DataReducer(const DataReducer&) = delete;
    DataReducer& operator=(const DataReducer&) = delete;

    DataState reduce(const DataAction& action, const DataState& state);
    // Actions of other stores leave the state as it is.
    DataState reduce(const InterfaceAction& action, const DataState& state);
    DataState reduce(const UserAction& action, const DataState& state);

    const DataContext& context() const { return context_; }

    // The state the store starts with: folders from the database, an empty
    // gallery, tagged items hidden, nothing active, places, people and
    // settings from their files and record.
    DataState initialState();

    // --- Steps shared by the cases.

    // copyWithChanges reading editing records through the metadata reader.
    DataState copyWithChanges(const DataState& state, const DataChanges& changes);
    // The inspector's record for an item, none when it cannot be read.
    ReadableMetadataRef readMetadata(const GalleryItem& item);
    // The file metadata of every selected image but `source`; empty for one image or too many.
    std::vector<ReadableMetadataRef> readOthersSelected(const GalleryItemSet& selection, const GalleryItemRef& source);

    // The image files of a folder (and of its sub-folders unless it is
    // unsorted) with an extension of the state's settings, by file name.
    GalleryItems loadGalleryItems(FolderItem& folder, const DataState& state);
    static GalleryItems makeGalleryItems(std::vector<FileUrl> urls, const FolderItemRef& folder);

    DataState deactivateFolder(const DataState& state);
    // The new selection, keeping the editing record while its source stays selected.
    DataState updateSelection(const DataState& state, GalleryItemSet selection);
    DataState updateImageEditing(const DataState& state, ReadableMetadataRef metadata);
    DataState updatePlaceSearch(const DataState& state, const std::optional<std::vector<LocatedPlaceRef>>& places);
    DataState applyActivePlaceToMetadata(const DataState& state, const LocatedPlaceRef& mainPlace);

    // List files of the settings folder. A missing file reads as empty and
    // prints nothing; one past the bounds reads as empty, prints why and is
    // entered in `refused` (and taken out of it once it loads).
    std::filesystem::path listFileURL(const std::string& fileName) const;
    std::optional<std::string> readList(const std::string& fileName, ListRefusals* refused);
    PlacesDataRef loadPlaces(const std::string& fileName);
    std::vector<std::string> loadList(const std::string& fileName, const std::string& startMessage,
                                      const std::string& endMessage, ListRefusals* refused = nullptr);
    // Writes the file through a temporary file and a rename; a failure prints
    // one line. A file that was refused is left as it is, with a line.
    void saveText(const std::string& text, const std::string& fileName, const ListRefusals& refused = {});

    SettingsDataRef loadSettings();
    void saveSettings(const SettingsData& settings);
    // People, GEDCOM names and relationships from their files; the contacts
    // arrive later by action when the stored settings enable them.
    PeopleDataRef loadPeople(const SettingsData& settings);

    // The most recent free-text parser, held until the next parse.
    std::shared_ptr<ZVEventParser>& parserSlot() { return parserSlot_; }

private:
    DataContext context_;
    std::shared_ptr<ZVEventParser> parserSlot_;
};

}  // namespace zt
