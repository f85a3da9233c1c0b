#include "platform/libzip/FileLoggerZip.h"

#include <zip.h>

#include <memory>
#include <utility>

#include "platform/base/OperationQueue.h"

namespace zt {

namespace {

constexpr const char* kDomain = "FileLoggerZip";

FileLoggerZipError makeError(const char* before, const std::filesystem::path& zip) {
    return FileLoggerZipError{kDomain, 0, std::string(before) + zip.string()};
}

FileLoggerZipError createError(const std::filesystem::path& zip) {
    return makeError("Failed to create file at provided path ", zip);
}

FileLoggerZipError addError(const std::filesystem::path& zip) {
    return makeError("Failed to add file to the zip file at ", zip);
}

// Shared by every archiving job. Never destroyed, so the program's exit
// neither waits for a zip in progress nor runs one against a queue that is gone.
OperationQueue& zipQueue() {
    static OperationQueue* queue = new OperationQueue("FileLoggerZip", 4);
    return *queue;
}

}  // namespace

std::filesystem::path FileLoggerZip::zipPath(const std::filesystem::path& file) {
    std::filesystem::path zip = file;
    zip.replace_extension(".zip");
    return zip;
}

std::optional<FileLoggerZipError> FileLoggerZip::archiveFileNow(const std::filesystem::path& file) {
    const std::filesystem::path zip = zipPath(file);

    // libzip writes into a temporary file and renames it into place on close,
    // so a failed run leaves no partial archive (and keeps an older one).
    int openError = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (!archive) return createError(zip);

    bool added = false;
    if (zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1)) {
        const std::string entryName = file.filename().string();
        zip_int64_t index = zip_file_add(archive, entryName.c_str(), source, ZIP_FL_OVERWRITE);
        if (index >= 0) {
            added = zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) == 0;
        } else {
            zip_source_free(source);
        }
    }
    if (!added) {
        zip_discard(archive);
        return addError(zip);
    }

    // The source is read only now; a failure here is either the source
    // (missing, a folder, unreadable) or the archive's own file.
    if (zip_close(archive) != 0) {
        const int code = zip_error_code_zip(zip_get_error(archive));
        zip_discard(archive);
        if (code == ZIP_ER_TMPOPEN || code == ZIP_ER_RENAME || code == ZIP_ER_WRITE) return createError(zip);
        return addError(zip);
    }
    return std::nullopt;
}

void FileLoggerZip::archiveFile(const std::filesystem::path& file, MainQueue& mainQueue, Completion completion) {
    MainQueue* queue = &mainQueue;
    zipQueue().addOperation([file, queue, completion = std::move(completion)](const Operation&) mutable {
        auto error = archiveFileNow(file);
        queue->post([error = std::move(error), completion = std::move(completion)] {
            if (completion) completion(error);
        });
    });
}

}  // namespace zt
