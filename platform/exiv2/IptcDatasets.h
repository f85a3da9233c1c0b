#pragma once
// The IPTC datasets of an image file as stored, read with the image library:
// for files whose IPTC is not in a JPEG segment (TIFF, PNG...).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zt {

struct StoredIptcDataset {
    std::uint8_t record = 0;
    std::uint8_t number = 0;
    std::string bytes;  // undecoded
};

// In file order; empty without IPTC; none when the file cannot be read.
std::optional<std::vector<StoredIptcDataset>> readStoredIptcDatasets(const std::string& path);

}  // namespace zt
