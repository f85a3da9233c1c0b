// The exiftool output scanner fed in pieces: the first byte of each piece
// gives its length, so markers fall across reads in every way.
#include <algorithm>
#include <cstdlib>

#include "fuzz/FuzzInput.h"
#include "metadata/exiftool/ExifToolOutputReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Reader = zt::ExifToolOutputReader;
    Reader reader;
    int expected = 1;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at] % 64, size - at - 1);
        ++at;
        const int found = reader.feed(zt::fuzz::text(data + at, length), expected);
        at += length;
        if (found == Reader::kPending) continue;
        if (found != expected) std::abort();
        // A response ends at its marker, and older markers are dropped with
        // the text before them: no whole marker is left inside it.
        std::size_t markerLength = 0, resume = 0, staleEnd = 0;
        if (Reader::findMarker(reader.response(), 0, 0, markerLength, resume, staleEnd) != Reader::npos ||
            staleEnd != Reader::npos) {
            std::abort();
        }
        ++expected;
    }
    return 0;
}
