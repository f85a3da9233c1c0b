#pragma once
// A quick look at a JPEG's IPTC block: is there one, is it marked UTF-8, and
// what does it hold? It lets a write skip the conversion of old text when it
// has nothing to do; anything it cannot tell for sure is Unknown (exiftool then
// converts with its own reading).
#include <cstdint>
#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace zt {

enum class IptcCharset {
    None,     // a JPEG without IPTC
    Utf8,     // IPTC marked UTF-8
    Other,    // IPTC without the UTF-8 marker
    Unknown,  // something this look (or, past a JPEG, the image library) cannot read
};

struct IptcDataset {
    std::uint8_t record = 0;
    std::uint8_t number = 0;
    std::string bytes;
};

struct JpegIptc {
    IptcCharset charset = IptcCharset::Unknown;
    std::vector<IptcDataset> datasets;  // in file order; empty unless None, Utf8 or Other
};

JpegIptc readJpegIptc(const std::string& path);
// The same look at bytes already open.
JpegIptc readJpegIptc(std::istream& in);
// Any image file: a JPEG by the look above, others through the image library
// (Unknown when it cannot read them).
JpegIptc readFileIptc(const std::string& path);
IptcCharset probeJpegIptcCharset(const std::string& path);
IptcCharset probeJpegIptcCharset(std::istream& in);

// What a write adds to its own command so that old IPTC text becomes UTF-8 in
// the same run: either the file is wholly rewritten or not at all.
struct IptcConversion {
    // Lines (each ending in a line feed) that copy the old IPTC onto itself,
    // leaving out what the write sets itself; empty when the texts can all be
    // written as values (the usual case: no second read of the file).
    std::string options;
    // Old texts decoded here and written again as UTF-8; every value of a
    // dataset is listed, so its list is replaced.
    std::vector<std::pair<std::string, std::string>> assignments;
};

// `written`: the names of the tags the write sets (a group prefix other than
// "IPTC:" means the tag is not IPTC).
IptcConversion planIptcConversion(const JpegIptc& iptc, const std::vector<std::string>& written);

}  // namespace zt
