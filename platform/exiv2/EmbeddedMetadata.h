#pragma once
// Small, fast reads of metadata embedded in image files, for the date sorter
// and the thumbnails. Thread-safe after initializeEmbeddedMetadata().
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace zt {

// Once, on the main thread, before any worker uses the functions below.
void initializeEmbeddedMetadata();

// The "DateTimeOriginal" text of a JPEG, read from its EXIF segment alone.
struct JpegDateText {
    bool isJpeg = false;                      // false: the caller must read the file another way
    std::optional<std::string> dateTimeOriginal;  // none: the JPEG has no such value
};
JpegDateText readJpegDateTimeOriginal(const std::filesystem::path& file);

// The largest preview image embedded in a raw file (its encoded bytes) and the
// file's EXIF orientation (1 when unknown); none when there is no preview.
struct EmbeddedPreview {
    std::string bytes;
    int width = 0;
    int height = 0;
    int orientation = 1;
};
std::optional<EmbeddedPreview> largestEmbeddedPreview(const std::filesystem::path& file);

// The small JPEG thumbnail a camera stores inside a JPEG's EXIF block, with
// the file's orientation; none when there is none. Width and height are left 0.
std::optional<EmbeddedPreview> exifThumbnail(const std::filesystem::path& file);

// The orientation (1-8) in a JPEG's EXIF APP1 payload, which starts with
// "Exif\0\0"; 1 when the block has none or cannot be read.
int exifSegmentOrientation(const unsigned char* segment, std::size_t size);

}  // namespace zt
