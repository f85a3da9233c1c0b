#pragma once
// Some programs write XMP that names a property twice (one camera raw
// converter repeats its IPTC digest in two descriptions). The XMP toolkit
// refuses such a packet whole; without the later copies it reads.
#include <optional>
#include <string>

namespace zt {

// The packet without the second and later copies of each top-level property
// of its descriptions (as an attribute or as an element, namespaces by their
// URI); none when no property repeats or the packet cannot be followed.
std::optional<std::string> withoutRepeatedXmpProperties(const std::string& packet);

}  // namespace zt
