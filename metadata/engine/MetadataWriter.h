#pragma once
// Saves edited metadata into image files: an optional backup copy first, one
// exiftool write, then an optional new name by date or a move into the master
// folder's date tree. Runs on the caller's thread (the main thread).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folders/tree/ZDMasterFolderSettings.h"
#include "metadata/engine/GalleryItem.h"
#include "metadata/exiftool/ETag.h"
#include "platform/base/Clock.h"
#include "platform/base/ExifDate.h"

namespace zt {

class FileOperations;
class FolderItem;
class Metadata;
class TagFileWriter;

// Injected collaborators; the defaults are the program's own.
struct MetadataWriterServices {
    TagFileWriter* tagWriter = nullptr;            // ExifWorker::shared()
    FileOperations* fileOperations = nullptr;      // defaultFileOperations()
    const Clock* clock = nullptr;                  // the system clock
};

class MetadataWriter {
public:
    // None when there is no metadata; otherwise the tags are the metadata's.
    static std::unique_ptr<MetadataWriter> make(const Metadata* metadata, std::shared_ptr<FolderItem> copyToFolder,
                                                std::optional<TimePoint> renameDate,
                                                std::optional<ZDMasterFolderSettings> masterFolderSettings,
                                                MetadataWriterServices services = {});
    // The same from a ready tag list.
    static std::unique_ptr<MetadataWriter> makeWithTags(std::vector<ETag> tags, std::shared_ptr<FolderItem> copyToFolder,
                                                        std::optional<TimePoint> renameDate,
                                                        std::optional<ZDMasterFolderSettings> masterFolderSettings,
                                                        MetadataWriterServices services = {});

    const std::vector<ETag>& tags() const { return tags_; }
    const std::shared_ptr<FolderItem>& copyToFolder() const { return copyToFolder_; }
    const std::optional<TimePoint>& renameDate() const { return renameDate_; }
    const std::optional<ZDMasterFolderSettings>& masterFolderSettings() const { return masterFolderSettings_; }
    // renameDate as "(yyyy-MM-dd)" in local time; none without one.
    const std::optional<std::string>& formattedDateString();
    // The capture date that files an image into the master folder when the
    // tags do not carry one (the date is then not written, so the file keeps
    // its own date text).
    void setFilingDate(std::optional<TimePoint> date) { filingDate_ = date; }

    // The item itself (written in place), a new item at the new location
    // (written and moved), or none (not written; the file keeps its name and
    // place). A backup that was asked for and could not be made stops the write.
    GalleryItemRef write(const GalleryItemRef& item);
    // Why the last write() wrote nothing (it gave none), or wrote the file but
    // could not rename or move it (it gave the item itself); none when it did
    // all it was asked. Short, for the user; the log has the full line.
    const std::optional<std::string>& failure() const { return failure_; }
    // write() for every item in set order; the items written; none when the
    // input is none or nothing was written.
    std::optional<GalleryItemSet> writeAll(const std::optional<GalleryItemSet>& items);

private:
    MetadataWriter(std::vector<ETag> tags, std::shared_ptr<FolderItem> copyToFolder, std::optional<TimePoint> renameDate,
                   std::optional<ZDMasterFolderSettings> masterFolderSettings, MetadataWriterServices services);
    bool makeBackup(const GalleryItem& item);
    std::optional<std::filesystem::path> destination(const GalleryItem& item);

    std::vector<ETag> tags_;
    std::shared_ptr<FolderItem> copyToFolder_;
    std::optional<TimePoint> renameDate_;
    std::optional<ZDMasterFolderSettings> masterFolderSettings_;
    std::optional<TimePoint> filingDate_;
    MetadataWriterServices services_;
    std::optional<std::string> failure_;
    bool formatted_ = false;
    std::optional<std::string> formattedDateString_;
};

// Copies the image into the folder under a free name (see uniqueBackupURL).
// True when the copy was made or no folder was given; a failure prints one
// line and leaves its reason in `failure` when given.
bool copyImageToBackupFolder(const std::filesystem::path& image, const std::optional<std::filesystem::path>& folder,
                             FileOperations& operations, std::string* failure = nullptr);
// folder/name.ext when free, else the first free folder/name-2.ext,
// folder/name-3.ext, ... up to -1000000; none when all are taken.
std::optional<std::filesystem::path> uniqueBackupURL(const std::filesystem::path& file, const std::filesystem::path& folder,
                                                     FileOperations& operations);
// In the file's folder: (base, else the file's name without extension) +
// suffix + "." + the file's extension.
std::filesystem::path renamedImageURL(const std::filesystem::path& file, const std::optional<std::string>& base,
                                      const std::string& suffix);
// Something exists at the path and it is not a folder.
bool isExistingFile(const std::filesystem::path& path);

}  // namespace zt
