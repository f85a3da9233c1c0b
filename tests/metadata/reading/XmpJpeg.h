#pragma once
// JPEGs made by a test: a fixture's picture with its EXIF, IPTC and XMP
// segments replaced by one XMP packet, and such a packet as one camera raw
// converter writes it, naming its IPTC digest in two descriptions.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zt::testing {

inline std::string packetWithRepeatedProperty() {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"\n"
           "  photoshop:LegacyIPTCDigest=\"0F1E2D3C4B5A69788796A5B4C3D2E1F0\" photoshop:City=\"Krak\xC3\xB3w\"/>\n"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
           "  xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">\n"
           "  <photoshop:LegacyIPTCDigest>0F1E2D3C4B5A69788796A5B4C3D2E1F0</photoshop:LegacyIPTCDigest>\n"
           "  <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Picnic by the river</rdf:li></rdf:Alt>"
           "</dc:description>\n"
           "  <dc:subject><rdf:Bag><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Bag></dc:subject>\n"
           "</rdf:Description>\n"
           "</rdf:RDF>\n"
           "</x:xmpmeta>\n"
           "<?xpacket end=\"w\"?>";
}

// `fixture`'s picture with `packet` as its only metadata, written to `to`.
inline bool writeJpegWithXmp(const std::filesystem::path& fixture, const std::string& packet,
                             const std::filesystem::path& to) {
    std::ifstream in(fixture, std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (jpeg.size() < 4 || jpeg.compare(0, 2, "\xFF\xD8") != 0) return false;
    const std::string body = std::string("http://ns.adobe.com/xap/1.0/", 29) + packet;
    const std::size_t length = body.size() + 2;
    std::string out = jpeg.substr(0, 2) + "\xFF\xE1" + static_cast<char>(length >> 8) +
                      static_cast<char>(length & 0xFF) + body;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xDA) break;  // the picture's data follows as it is
        const std::size_t size =
            (static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3])) + 2;
        if (marker != 0xE1 && marker != 0xED) out += jpeg.substr(at, size);
        at += size;
    }
    out += jpeg.substr(at);
    std::ofstream(to, std::ios::binary) << out;
    return true;
}

}  // namespace zt::testing
