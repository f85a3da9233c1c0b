// Our own JPEG walks: the date sorter's fast path to DateTimeOriginal and the
// writer's look for the IPTC character set.
#include <sstream>

#include "fuzz/FuzzInput.h"
#include "metadata/exiftool/IptcCharset.h"
#include "platform/exiv2/EmbeddedMetadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static zt::fuzz::MemoryFile* file = [] {
        zt::initializeEmbeddedMetadata();
        return new zt::fuzz::MemoryFile();
    }();
    (void)zt::readJpegDateTimeOriginal(file->write(data, size));
    std::istringstream in{std::string(zt::fuzz::text(data, size))};
    (void)zt::probeJpegIptcCharset(in);
    return 0;
}
