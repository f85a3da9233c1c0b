/*
 * Holds the settings record in memory and moves it between the settings state and the database.
 * update copies values from the state and re-encodes the image types. save writes the record
 * inside a database write, and first reads the first stored record back. rowId links the object to
 * its row: 0 makes save insert, and any other value makes it update.
 */
#include "AppLogic/Storage/SettingsStorage.h"

#include <nlohmann/json.hpp>

#include "platform/base/PrintLine.h"
#include "platform/sqlite/Database.h"

namespace zt {

void SettingsStorage::update(const Values& values) {
    contactsLookupEnabled = values.contactsLookupEnabled;
    shouldMakeCopy = values.shouldMakeCopy;
    shouldUseDateFormat = values.shouldUseDateFormat;
    backupFolder = values.backupFolder;
    if (values.recentTagsEncoded) {
        recentTagsEncoded = values.recentTagsEncoded;
    } else {
        // A failed encoding must not erase what was recorded before.
        printLine("Failed to encode the recent tags; the stored ones are kept");
    }
    zarvoDropMove = values.zarvoDropMove;
    // The types are encoded again at each update: {tiff, jpg} becomes "[1,3]".
    typesData = encodeTypes(values.availableTypes);
}

std::string SettingsStorage::encodeTypes(const std::vector<ImageType>& types) {
    nlohmann::json array = nlohmann::json::array();
    for (ImageType type : types) array.push_back(static_cast<int>(type));
    return array.dump();
}

std::vector<ImageType> SettingsStorage::availableTypes() const {
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(typesData);
    } catch (const nlohmann::json::exception& error) {
        printLine("Failed to unarchive availableTypes from " + std::to_string(typesData.size()) +
                  " bytes error: " + error.what());
        return Settings::Program::defaultImageTypes();
    }
    // An empty array does not fall back to the defaults: "[]" yields no types, while "{}" or
    // unparsable text yields the defaults.
    if (!value.is_array()) return Settings::Program::defaultImageTypes();
    std::vector<ImageType> types;
    for (const auto& element : value) {
        if (!element.is_number_integer()) return Settings::Program::defaultImageTypes();
        const auto raw = element.get<std::int64_t>();
        // An integer outside 0 to 4 is skipped on its own: "[1,7,3]" yields tiff and jpg.
        if (raw < 0 || raw > 4) continue;
        if (auto type = imageTypeFromRaw(static_cast<int>(raw))) types.push_back(*type);
    }
    return types;
}

std::shared_ptr<SettingsStorage> SettingsStorage::first(Database& db) {
    auto records = db.settingsRecords();
    // Only the front record is used; any later records are ignored.
    if (records.empty()) return nullptr;
    const SettingsRecord& r = records.front();
    auto storage = std::make_shared<SettingsStorage>();
    storage->rowId = r.rowId;
    storage->typesData = r.typesData;
    storage->shouldMakeCopy = r.shouldMakeCopy;
    storage->shouldUseDateFormat = r.shouldUseDateFormat;
    storage->contactsLookupEnabled = r.contactsLookupEnabled;
    if (r.backupFolderRowId) storage->backupFolder = storedBackupFolderItem(db, *r.backupFolderRowId);
    storage->recentTagsEncoded = r.recentTagsEncoded;
    storage->zarvoDropMove = r.zarvoDropMove;
    return storage;
}

bool SettingsStorage::save(Database& db) {
    return db.write([&] {
        // The backup folder is stored first so that its row id is known when the record is filled
        // in below.
        if (backupFolder && !addFolderItem(db, *backupFolder)) return false;
        SettingsRecord r;
        r.rowId = rowId;
        r.typesData = typesData;
        r.shouldMakeCopy = shouldMakeCopy;
        r.shouldUseDateFormat = shouldUseDateFormat;
        r.contactsLookupEnabled = contactsLookupEnabled;
        if (backupFolder) r.backupFolderRowId = backupFolder->rowId;
        r.recentTagsEncoded = recentTagsEncoded;
        r.zarvoDropMove = zarvoDropMove;
        if (rowId != 0) return db.updateSettingsRecord(r);
        auto id = db.insertSettingsRecord(r);
        if (!id) return false;
        // Keeping the new row id makes the next save update this row instead of inserting another.
        // A failed insert leaves rowId at 0.
        rowId = *id;
        return true;
    });
}

}  // namespace zt
