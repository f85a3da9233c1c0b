/*
 * Writes a list of metadata tags into gallery image files, then may rename or move each file.
 * write checks that the file is writable, copies it to the backup folder when one is set, writes
 * the tags, then picks a destination. Under master folder settings that is a dated path from the
 * DateTimeOriginal tag or filingDate_; otherwise it is a "(YYYY-MM-DD)" name with a millisecond
 * suffix. A success returns an item: the same item when the file stays, a new one for a moved
 * path. A failure returns null or leaves a reason in failure_. writeAll runs write over a set and
 * keeps what it returned.
 */
#include "metadata/engine/MetadataWriter.h"

#include <chrono>
#include <cstdio>

#include "folders/tree/FolderItem.h"
#include "folders/tree/ZDFileNamesProvider.h"
#include "metadata/engine/FileOperations.h"
#include "metadata/exiftool/ExifWorker.h"
#include "metadata/reading/Metadata.h"
#include "platform/base/FileManager.h"
#include "platform/base/PrintLine.h"

namespace zt {

namespace fs = std::filesystem;

namespace {

// 7 gives "07".
std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// The name part of a file and its extension without the dot, as the writer
// builds new names from them ("a.tar.gz" -> "a.tar", "gz").
std::pair<std::string, std::string> nameAndExtension(const fs::path& file) {
    std::string ext = file.extension().string();
    // extension() keeps the leading dot; it is dropped here so withExtension can add it back, and
    // a file with no extension adds no dot at all.
    if (!ext.empty()) ext.erase(0, 1);
    return {file.stem().string(), ext};
}

std::string withExtension(const std::string& name, const std::string& ext) {
    return ext.empty() ? name : name + "." + ext;
}

}  // namespace

// --- Free functions

bool isExistingFile(const fs::path& path) { return defaultFileOperations().isExistingFile(path); }

// The plain name is tried first, then "a-2.jpg", "a-3.jpg" and so on up to -1000000; none is
// returned only when every name is taken.
std::optional<fs::path> uniqueBackupURL(const fs::path& file, const fs::path& folder, FileOperations& operations) {
    fs::path first = folder / file.filename();
    if (!operations.isExistingFile(first)) return first;
    auto [name, ext] = nameAndExtension(file);
    for (int i = 2; i <= 1000000; ++i) {
        fs::path candidate = folder / withExtension(name + "-" + std::to_string(i), ext);
        if (!operations.isExistingFile(candidate)) return candidate;
    }
    return std::nullopt;
}

// No folder means no backup was asked for, which counts as success; when no free name is left, the
// failure is reported as file_exists.
bool copyImageToBackupFolder(const fs::path& image, const std::optional<fs::path>& folder, FileOperations& operations,
                             std::string* failure) {
    if (!folder) return true;
    auto destination = uniqueBackupURL(image, *folder, operations);
    std::error_code ec = destination ? operations.copyFile(image, *destination)
                                     : std::make_error_code(std::errc::file_exists);
    if (!ec) return true;
    printLine("failed make an image copy before apply changes: " + ec.message());
    if (failure) *failure = "no backup copy could be made: " + ec.message();
    return false;
}

// A given base replaces the file's name rather than preceding it, and the suffix follows either:
// "a.jpg" with base "(YYYY-MM-DD)" and suffix "042" becomes "(YYYY-MM-DD)042.jpg" in the same
// folder.
fs::path renamedImageURL(const fs::path& file, const std::optional<std::string>& base, const std::string& suffix) {
    auto [name, ext] = nameAndExtension(file);
    return file.parent_path() / withExtension((base ? *base : name) + suffix, ext);
}

// --- MetadataWriter

MetadataWriter::MetadataWriter(std::vector<ETag> tags, std::shared_ptr<FolderItem> copyToFolder,
                               std::optional<TimePoint> renameDate,
                               std::optional<ZDMasterFolderSettings> masterFolderSettings,
                               MetadataWriterServices services)
    : tags_(std::move(tags)),
      copyToFolder_(std::move(copyToFolder)),
      renameDate_(renameDate),
      masterFolderSettings_(std::move(masterFolderSettings)),
      services_(services) {
    // Services left unset get the shared defaults, so the rest of the class uses these pointers
    // without checks.
    if (!services_.tagWriter) services_.tagWriter = &ExifWorker::shared();
    if (!services_.fileOperations) services_.fileOperations = &defaultFileOperations();
    if (!services_.clock) services_.clock = &SystemClock::shared();
}

std::unique_ptr<MetadataWriter> MetadataWriter::make(const Metadata* metadata, std::shared_ptr<FolderItem> copyToFolder,
                                                     std::optional<TimePoint> renameDate,
                                                     std::optional<ZDMasterFolderSettings> masterFolderSettings,
                                                     MetadataWriterServices services) {
    // No metadata gives no writer.
    if (!metadata) return nullptr;
    return makeWithTags(metadata->makeTags(), std::move(copyToFolder), renameDate, std::move(masterFolderSettings),
                        services);
}

std::unique_ptr<MetadataWriter> MetadataWriter::makeWithTags(std::vector<ETag> tags,
                                                             std::shared_ptr<FolderItem> copyToFolder,
                                                             std::optional<TimePoint> renameDate,
                                                             std::optional<ZDMasterFolderSettings> masterFolderSettings,
                                                             MetadataWriterServices services) {
    return std::unique_ptr<MetadataWriter>(new MetadataWriter(std::move(tags), std::move(copyToFolder), renameDate,
                                                              std::move(masterFolderSettings), services));
}

const std::optional<std::string>& MetadataWriter::formattedDateString() {
    // The string is built once per writer; without a rename date it stays empty and is not tried
    // again.
    if (!formatted_) {
        formatted_ = true;
        if (renameDate_) {
            // The calendar year, Gregorian, ASCII digits, local time.
            LocalDateFields f = localFields(*renameDate_);
            char year[16];
            std::snprintf(year, sizeof year, "%04d", f.year);
            formattedDateString_ = "(" + std::string(year) + "-" + twoDigits(f.month) + "-" + twoDigits(f.day) + ")";
        }
    }
    return formattedDateString_;
}

bool MetadataWriter::makeBackup(const GalleryItem& item) {
    if (!copyToFolder_) return true;
    std::optional<fs::path> folder = copyToFolder_->url();
    // Made first, so access is asked for a folder that exists.
    createDirectoryIfNeeded(folder);
    copyToFolder_->requestAccess();
    std::string failure;
    // Access is stopped whether or not the copy worked; the copy's reason reaches failure_ only
    // when it failed.
    bool copied = copyImageToBackupFolder(item.imageUrl, folder, *services_.fileOperations, &failure);
    if (!copied) failure_ = failure;
    copyToFolder_->stopAccess();
    return copied;
}

std::optional<fs::path> MetadataWriter::destination(const GalleryItem& item) {
    // Only the first DateTimeOriginal tag counts. A value there that does not parse leaves the
    // date empty without falling back to filingDate_, so the file is not filed; files outside the
    // master folder also go on to the date rename below.
    if (masterFolderSettings_ && masterFolderSettings_->masterFolder) {
        std::optional<TimePoint> date;
        bool dateTagged = false;
        for (const auto& tag : tags_) {
            if (tag.name() == "DateTimeOriginal") {
                dateTagged = true;
                if (auto text = tag.stringValue()) date = parseExifDate(*text);
                break;
            }
        }
        if (!dateTagged) date = filingDate_;
        if (date && isPathInside(item.imageUrl, *masterFolderSettings_->masterFolder))
            return ZDFileNamesProvider::destinationURL(date, *masterFolderSettings_, item.imageUrl, *services_.clock);
    }
    if (const auto& base = formattedDateString()) {
        auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
            services_.clock->now().time_since_epoch()).count();
        // The remainder is made non-negative for times before the epoch: -1500 ms gives -500, then
        // (-500 + 1000) % 1000 = 500, printed as "500".
        long long milliseconds = ((sinceEpoch % 1000) + 1000) % 1000;
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%03lld", milliseconds);
        return renamedImageURL(item.imageUrl, base, suffix);
    }
    return std::nullopt;
}

GalleryItemRef MetadataWriter::write(const GalleryItemRef& item) {
    // Cleared on each call, so after writeAll it describes only the last item.
    failure_.reset();
    if (!item) return nullptr;
    const auto failed = [this](std::string& reason) -> GalleryItemRef {
        // A writer that gave no reason still fails visibly.
        failure_ = reason.empty() ? std::string("the file could not be written") : std::move(reason);
        return nullptr;
    };
    std::string reason;
    // A file that will not be written gets no backup copy either.
    if (!services_.tagWriter->checkWritable(item->imageUrl, &reason)) return failed(reason);
    // The copy is taken before anything is written, so it holds the file as it was.
    if (!makeBackup(*item)) return nullptr;
    if (!services_.tagWriter->writeTags(tags_, item->imageUrl, &reason)) return failed(reason);
    auto target = destination(*item);
    // Already where it belongs (an image saved again inside its dated folder).
    if (!target || *target == item->imageUrl) return item;
    // The tags are already written, so a move that cannot be done still returns the unchanged
    // item, with the reason in failure_.
    if (auto problem = linkMoveProblem(item->imageUrl, *target)) {
        printLine(" Renaming image skipped: " + *problem + "\n Link: " + item->imageUrl.string() +
                  "\n RenamedImageUrl: " + target->string());
        failure_ = "not renamed or moved: " + *problem;
        return item;
    }
    createDirectoryIfNeeded(target->parent_path());
    // A failed move likewise returns the unchanged item; an existing file at the target gets a
    // plainer reason than the system message.
    if (auto ec = services_.fileOperations->moveItem(item->imageUrl, *target)) {
        printLine(" Renaming image failed with error.\n Error: " + ec.message() + "\n RenamedImageUrl: " +
                  target->string());
        failure_ = "not renamed or moved: " + (ec == std::errc::file_exists
                                                   ? std::string("a file of that name is already there")
                                                   : ec.message());
        return item;
    }
    // The moved file becomes a new item in the same folder, with no thumbnails or indicators yet;
    // the passed item still names the old path.
    return GalleryItem::make(*target, item->folder);
}

// Null is returned both for no input and when no item was written, so the result alone does not
// tell these cases apart.
std::optional<GalleryItemSet> MetadataWriter::writeAll(const std::optional<GalleryItemSet>& items) {
    if (!items) return std::nullopt;
    GalleryItemSet written;
    for (const auto& item : *items)
        if (auto result = write(item)) written.insert(result);
    if (written.empty()) return std::nullopt;
    return written;
}

}  // namespace zt
