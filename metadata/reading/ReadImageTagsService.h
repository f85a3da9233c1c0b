#pragma once
// Reads one image's tag values through the image properties and returns them
// under the exiftool names the program writes them with, so that Metadata can
// treat read and written names alike. One service per read.
#include <string>
#include <vector>

#include "metadata/reading/Metadata.h"
#include "platform/exiv2/ImageProperties.h"

namespace zt {

class ReadImageTagsService {
public:
    // Uses the program's image properties (imageProperties()).
    explicit ReadImageTagsService(std::string pathToImage);
    ReadImageTagsService(std::string pathToImage, const ImagePropertiesSource& properties);

    // Groups of keys: the first key of a group is the name in the result, and
    // every key of the group is looked for, later keys winning. The one table
    // of the program, shared by every read.
    const std::vector<std::vector<std::string>>& tagsVariantsToParse;
    std::string pathToImage;

    // The values found in "{Exif}", "{IPTC}", "{TIFF}" and "{GPS}" (group names
    // in any letter case, keys exact): texts as they are, lists of texts
    // joined with ",", numbers as numeric tags. Empty when the file cannot be
    // read as an image.
    TagDictionary readTags() const;

    static const std::vector<std::vector<std::string>>& defaultTagsVariants();

private:
    const ImagePropertiesSource& properties_;
};

}  // namespace zt
