// The keyed-archive walker on libplist, and the sibling application's settings
// read from what it gives.
#include "folders/tree/ZDMasterFolderSettings.h"
#include "fuzz/FuzzInput.h"
#include "platform/base/PrintLine.h"
#include "platform/plist/KeyedArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zt::PrintLineCapture quiet;
    const std::string_view bytes = zt::fuzz::text(data, size);
    std::string error;
    (void)zt::decodeKeyedArchive(bytes, "root", &error);
    (void)zt::decodeMasterFolderSettings(bytes);
    return 0;
}
