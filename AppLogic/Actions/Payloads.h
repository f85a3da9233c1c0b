#pragma once
// The objects that actions carry. They belong to other modules and travel as
// shared references; only their names are needed here.
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "metadata/engine/GalleryItem.h"
#include "metadata/reading/MetadataDetector.h"

// An action type holds one of its cases (`Case`, a variant) and is built from
// any of them.
#define ZT_ACTION_CASES(Type)                                                          \
    Case value;                                                                       \
    template <class C, class = std::enable_if_t<std::is_constructible_v<Case, C&&>>> \
    Type(C&& c) : value(std::forward<C>(c)) {}

namespace zt {

class FolderItem;
class BackupFolderItem;
class ReadableMetadata;
class Place;
class LocatedPlace;
class NamedPlace;
class DescribeData;
enum class FolderSort : int;
enum class ImageType : int;

using FolderItemRef = std::shared_ptr<FolderItem>;
using BackupFolderItemRef = std::shared_ptr<BackupFolderItem>;
using ReadableMetadataRef = std::shared_ptr<const ReadableMetadata>;
using PlaceRef = std::shared_ptr<Place>;
using LocatedPlaceRef = std::shared_ptr<LocatedPlace>;
using DescribeDataRef = std::shared_ptr<const DescribeData>;

// A file or folder on disk.
using FileUrl = std::filesystem::path;

// "file://" and the absolute path, percent-encoded like a URL's path.
std::string fileUrlText(const FileUrl& path);

}  // namespace zt
