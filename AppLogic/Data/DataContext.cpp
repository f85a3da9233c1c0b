/*
 * Provides the default services behind DataContext and fills a context with them. DatabaseRecords
 * opens a database on every call and makes each change inside that database's write call.
 * FileMetadataReader reads an image's properties once and passes them to the tag reader through
 * ReadProperties, so the tags are parsed without a second read. SharedDateSorter forwards to the
 * program-wide sorter. completeDataContext sets every port still empty to one of these or to a
 * shared program service; DataReducer calls it at construction, so whatever a test leaves empty
 * falls back to the real service.
 */
#include "AppLogic/Data/DataContext.h"

#include "metadata/reading/ReadImageTagsService.h"
#include "platform/exiv2/ImageProperties.h"
#include "platform/base/PrintLine.h"
#include "platform/sqlite/Database.h"
#include "tessaly/Tessaly.h"

namespace zt {

// --- Records

DatabaseRecords::DatabaseRecords(std::function<std::shared_ptr<Database>()> open)
    : open_(open ? std::move(open) : std::function<std::shared_ptr<Database>()>(&Database::openDefault)) {}

// The result is false when no database opens or when the write reports failure; the result of
// addFolderItem decides the second case.
bool DatabaseRecords::add(FolderItem& item) {
    auto db = open_();
    return db && db->write([&] { return addFolderItem(*db, item); });
}

bool DatabaseRecords::remove(FolderItem& item) {
    // An item that was never stored has no record to delete, so this counts as success without
    // opening the database.
    if (!item.isStored()) return true;
    auto db = open_();
    return db && db->write([&] { return deleteFolderItem(*db, item); });
}

void DatabaseRecords::updateSorting(FolderItem& item, FolderSort sorting) {
    // The in-memory sort mode changes first, so it holds even when nothing is written: an unstored
    // item returns here, and a failed write is only logged.
    item.sorting = static_cast<std::int64_t>(sorting);
    if (!item.isStored()) return;
    auto db = open_();
    if (!db || !db->write([&] { return saveFolderItem(*db, item); }))
        printLine("sorting of \"" + item.title + "\" changed in memory only: it could not be stored");
}

std::shared_ptr<SettingsStorage> DatabaseRecords::load() {
    auto db = open_();
    // A database that cannot be opened gives null, which callers cannot tell apart from having no
    // record.
    return db ? SettingsStorage::first(*db) : nullptr;
}

bool DatabaseRecords::save(const SettingsStorage::Values& values) {
    auto db = open_();
    if (!db) return false;
    // The lookup of the first record, its update and its save all run inside one write call. A
    // missing record is made once, and later saves keep overwriting that same first record.
    return db->write([&] {
        auto stored = SettingsStorage::first(*db);
        if (!stored) stored = std::make_shared<SettingsStorage>();
        stored->update(values);
        return stored->save(*db);
    });
}

// --- Metadata

namespace {
// Properties already read, handed to the tag reader so the file is read once.
class ReadProperties final : public ImagePropertiesSource {
public:
    explicit ReadProperties(PropertyDictionary properties) : properties_(std::move(properties)) {}
    // The path argument is ignored and the dictionary given at construction is returned, so the
    // tag reader sees the properties already read rather than opening the file again.
    std::optional<PropertyDictionary> copyPropertiesAtIndex0(const std::string&) const override { return properties_; }

private:
    PropertyDictionary properties_;
};
}  // namespace

std::shared_ptr<const Metadata> FileMetadataReader::readMetadata(const std::filesystem::path& image) {
    auto properties = imageProperties().copyPropertiesAtIndex0(image.string());
    // Without properties the file is not readable as an image, so the result is null rather than
    // an empty record.
    if (!properties) return nullptr;
    ReadProperties read(std::move(*properties));
    return std::make_shared<const Metadata>(ReadImageTagsService(image.string(), read).readTags());
}

ReadableMetadataRef FileMetadataReader::read(const std::filesystem::path& image) {
    return ReadableMetadata::read(image.string());
}

// --- Date sorter

void SharedDateSorter::sort(std::vector<std::filesystem::path> files, std::function<void()> showProgress,
                            SortCompletion completion) {
    // All three arguments are moved into the shared sorter, so any sort, from any caller, replaces
    // the running one.
    ExifDateSorterService::shared().sort(std::move(files), std::move(showProgress), std::move(completion));
}

void SharedDateSorter::cancel() { ExifDateSorterService::shared().cancel(); }

// --- Defaults

DataContext completeDataContext(DataContext context) {
    // One DatabaseRecords serves both ports when either one is missing, so the two kinds of record
    // share an object; a port that is already set is kept.
    if (!context.folderRecords || !context.settingsRecords) {
        auto records = std::make_shared<DatabaseRecords>();
        if (!context.folderRecords) context.folderRecords = records;
        if (!context.settingsRecords) context.settingsRecords = records;
    }
    // Each default below applies only to an empty port. The geocoder and text recognition are raw
    // pointers to shared instances that the context does not own.
    if (!context.loadFolders) context.loadFolders = &FoldersData::loadFromRealm;
    if (!context.requestAccess) context.requestAccess = [](FolderItem& item) { return item.requestAccess(); };
    if (!context.stopAccess) context.stopAccess = [](FolderItem& item) { item.stopAccess(); };
    if (!context.metadataReader) context.metadataReader = std::make_shared<FileMetadataReader>();
    if (!context.masterFolderSettings) context.masterFolderSettings = &ZDMasterFolderSettingsExportProvider::loadSettings;
    if (!context.dateSorter) context.dateSorter = std::make_shared<SharedDateSorter>();
    if (!context.geocoder) context.geocoder = &Tessaly::shared();
    if (!context.textRecognition) context.textRecognition = &textRecognitionEngine();
    if (!context.textRecognitionConfig) context.textRecognitionConfig = &Settings::Program::textRecognitionConfig;
    if (!context.clock) context.clock = &SystemClock::shared();
    if (!context.settingsFolder) context.settingsFolder = &Settings::Program::settingsFolder;
    // contacts, mainQueue, writerServices and the store callbacks are returned exactly as they
    // were given.
    return context;
}

}  // namespace zt
