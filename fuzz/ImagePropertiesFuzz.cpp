// The image-properties reader (libexiv2, libheif) on any bytes as a file.
#include "fuzz/FuzzInput.h"
#include "platform/base/PrintLine.h"
#include "platform/exiv2/ImageProperties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static zt::fuzz::MemoryFile* file = [] {
        zt::initializeImageProperties();
        return new zt::fuzz::MemoryFile();
    }();
    zt::PrintLineCapture quiet;
    (void)zt::imageProperties().copyPropertiesAtIndex0(file->write(data, size));
    return 0;
}
