#pragma once
// The user's settings as the one settings record of the database. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppLogic/Settings/Settings.h"
#include "folders/tree/FolderItem.h"

namespace zt {

class Database;

class SettingsStorage {
public:
    // The program's own encoding of the chosen image types: a JSON array of
    // their raw values. A new record holds an empty list.
    std::string typesData = "[]";
    bool shouldMakeCopy = false;
    bool shouldUseDateFormat = false;
    bool contactsLookupEnabled = false;
    std::shared_ptr<BackupFolderItem> backupFolder;
    std::optional<std::string> recentTagsEncoded;
    bool zarvoDropMove = true;
    // The database row; 0 while not stored.
    std::int64_t rowId = 0;

    // What update() copies from the settings state, in its order.
    struct Values {
        bool contactsLookupEnabled = false;
        bool shouldMakeCopy = false;
        bool shouldUseDateFormat = false;
        std::shared_ptr<BackupFolderItem> backupFolder;
        // The JSON text of the recent tags; none when it could not be made,
        // and then the text stored before is kept (with a printed line).
        std::optional<std::string> recentTagsEncoded;
        bool zarvoDropMove = true;
        std::vector<ImageType> availableTypes;
    };
    void update(const Values& values);

    // The stored types that are image types, in order; the default types when
    // the stored value is not a list of integers (printed when unreadable).
    std::vector<ImageType> availableTypes() const;
    static std::string encodeTypes(const std::vector<ImageType>& types);

    // The first stored record, none when there is none (or it can't be read).
    static std::shared_ptr<SettingsStorage> first(Database& db);
    // Adds the record (and a backup folder not yet stored) or writes it back.
    // Joins an enclosing Database::write. False on failure.
    bool save(Database& db);
};

}  // namespace zt
