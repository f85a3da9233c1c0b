#pragma once
// A quick look at a JPEG's IPTC block: is there one, and is it marked UTF-8?
// It lets a write skip the separate conversion command when it has nothing to
// do; anything it cannot tell for sure is Unknown (exiftool then decides).
#include <istream>
#include <string>

namespace zt {

enum class IptcCharset {
    None,     // a JPEG without IPTC
    Utf8,     // IPTC marked UTF-8
    Other,    // IPTC without the UTF-8 marker
    Unknown,  // not a JPEG, or something this look does not understand
};

IptcCharset probeJpegIptcCharset(const std::string& path);
// The same look at bytes already open.
IptcCharset probeJpegIptcCharset(std::istream& in);

}  // namespace zt
