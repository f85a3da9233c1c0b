#pragma once
// Everything the data reducer reaches outside its state: records, files,
// metadata reading and writing, the date sorter, geocoding, text recognition,
// contacts, time, the main queue and the two stores. The program fills it
// with the real services (defaultDataContext); tests fill it with fakes.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AppLogic/Actions/DataAction.h"
#include "AppLogic/Actions/InterfaceAction.h"
#include "AppLogic/Data/ContactsProvider.h"
#include "AppLogic/Data/RequestSequences.h"
#include "AppLogic/Storage/SettingsStorage.h"
#include "folders/tree/FoldersData.h"
#include "folders/tree/ZDMasterFolderSettings.h"
#include "metadata/engine/ExifDateSorterService.h"
#include "metadata/engine/MetadataWriter.h"
#include "metadata/reading/Metadata.h"
#include "metadata/reading/ReadableMetadata.h"
#include "platform/base/Clock.h"
#include "platform/base/MainQueue.h"
#include "platform/base/TextRecognition.h"

class TessalyInterface;

namespace zt {

class Database;

// Folder records of the database.
class FolderRecords {
public:
    virtual ~FolderRecords() = default;
    // Stores a new record for the item and marks it stored. False on failure.
    virtual bool add(FolderItem& item) = 0;
    // Removes the item's record. False on failure.
    virtual bool remove(FolderItem& item) = 0;
    // Sets the item's sort mode, in its record too when it has one.
    virtual void updateSorting(FolderItem& item, FolderSort sorting) = 0;
};

// The one settings record.
class SettingsRecords {
public:
    virtual ~SettingsRecords() = default;
    // The first stored record; none when there is none.
    virtual std::shared_ptr<SettingsStorage> load() = 0;
    // Copies the values into the first record (made when missing) and stores it.
    virtual bool save(const SettingsStorage::Values& values) = 0;
};

// Both kinds of record in one database (the default one unless given).
class DatabaseRecords final : public FolderRecords, public SettingsRecords {
public:
    explicit DatabaseRecords(std::function<std::shared_ptr<Database>()> open = {});
    bool add(FolderItem& item) override;
    bool remove(FolderItem& item) override;
    void updateSorting(FolderItem& item, FolderSort sorting) override;
    std::shared_ptr<SettingsStorage> load() override;
    bool save(const SettingsStorage::Values& values) override;

private:
    std::function<std::shared_ptr<Database>()> open_;
};

// Reads what an image file holds.
class MetadataReader {
public:
    virtual ~MetadataReader() = default;
    // The tags read into a record; none when the file cannot be read as an
    // image (a file without tags gives an empty record).
    virtual std::shared_ptr<const Metadata> readMetadata(const std::filesystem::path& image) = 0;
    // The same as the inspector shows it, every source `file`; none when
    // nothing could be read.
    virtual ReadableMetadataRef read(const std::filesystem::path& image) = 0;
};

// The image properties of the files themselves.
class FileMetadataReader final : public MetadataReader {
public:
    std::shared_ptr<const Metadata> readMetadata(const std::filesystem::path& image) override;
    ReadableMetadataRef read(const std::filesystem::path& image) override;
};

// Sorting a folder's files by capture date, one sort at a time.
class DateSorter {
public:
    virtual ~DateSorter() = default;
    // Cancels the running sort and starts one. `showProgress` runs on the
    // main queue when the sort takes a while; `completion` on the main queue
    // with the sorted files, never after a cancel.
    virtual void sort(std::vector<std::filesystem::path> files, std::function<void()> showProgress,
                      SortCompletion completion) = 0;
    virtual void cancel() = 0;
};

// The program's sorter (ExifDateSorterService::shared()).
class SharedDateSorter final : public DateSorter {
public:
    void sort(std::vector<std::filesystem::path> files, std::function<void()> showProgress,
              SortCompletion completion) override;
    void cancel() override;
};

// A file a save or an apply of a value could not write, or wrote but could
// not rename or move as the settings ask.
struct FileWriteProblem {
    std::filesystem::path file;
    // Short, as the log line says it ("the file is read-only").
    std::string reason;
    // The values are in the file; only its new name or folder is missing.
    bool written = false;
};

// What one save or apply did to its files: how many it took on, and the
// problems, in the order the files were taken.
struct WriteReport {
    std::size_t files = 0;
    std::vector<FileWriteProblem> problems;
};

struct DataContext {
    std::shared_ptr<FolderRecords> folderRecords;
    std::shared_ptr<SettingsRecords> settingsRecords;
    // The folder tree at start.
    std::function<std::shared_ptr<FoldersData>()> loadFolders;
    // Access to a folder's files while it is listed (the item's own by default).
    std::function<bool(FolderItem&)> requestAccess;
    std::function<void(FolderItem&)> stopAccess;

    std::shared_ptr<MetadataReader> metadataReader;
    // Tag writer, file operations and clock of the metadata writers.
    MetadataWriterServices writerServices;
    // The sibling application's master-folder settings, read when a write needs them.
    std::function<std::optional<ZDMasterFolderSettings>()> masterFolderSettings;
    std::shared_ptr<DateSorter> dateSorter;

    // Forward geocoding of typed addresses.
    TessalyInterface* geocoder = nullptr;
    // Text recognition for free-text descriptions, and its configuration
    // (none when there is none for the user's language).
    TextRecognitionEngine* textRecognition = nullptr;
    std::function<std::shared_ptr<ZVTextRecognitionConfig>()> textRecognitionConfig;
    std::shared_ptr<ContactsProvider> contacts;
    // Numbers of the requests whose answers come back later (shared by copies).
    std::shared_ptr<DataRequests> requests = std::make_shared<DataRequests>();

    const Clock* clock = nullptr;
    // Where the list files live ("ZarvoTag/Settings/" in Application Support).
    std::function<std::filesystem::path()> settingsFolder;

    // Work that finishes elsewhere comes back through this queue.
    std::shared_ptr<MainQueue> mainQueue;
    // The data store's dispatch (follow-up actions).
    std::function<void(const DataAction&)> dispatch;
    // The interface store: its dispatch, and the worker blocking the gallery now.
    std::function<void(const InterfaceAction&)> dispatchInterface;
    std::function<std::optional<WorkerBlocker>()> interfaceBlocker;

    // Told once at the end of every save or apply that met a problem with a
    // file, on the thread that reduces (the log has the lines as well).
    std::function<void(const WriteReport&)> reportWriteProblems;

    // Analytics: every data action, and named events of the tagging cases.
    std::function<void(const DataAction&)> reportAction;
    std::function<void(const std::string& name)> sendEvent;
    // Informational log lines with the function they come from; called from
    // any thread. Without it they are printed.
    std::function<void(std::string_view message, std::string_view function)> logInfo;
};

// The program's services for every port not yet set in `context`; the store
// callbacks (dispatch, dispatchInterface, interfaceBlocker, reportAction,
// sendEvent, logInfo) are left as given.
DataContext completeDataContext(DataContext context);

}  // namespace zt
