// Build step: turns the GeoNames place dump, its division names and the
// country shapes into the gazetteer's index file.
//   zt_make_gazetteer_index <cities1000.txt> <admin1.json> <output> [<countries.json>]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/FileManager.h"
#include "platform/gazetteer/GazetteerIndex.h"

namespace {

// Far more than the data packages hold; a larger file is no input of ours.
constexpr std::uintmax_t kLargestInput = std::uintmax_t{512} << 20;

bool readWhole(const char* path, std::string& out) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kLargestInput) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <cities1000.txt> <admin1.json> <output> [<countries.json>]\n", argv[0]);
        return 2;
    }
    std::string places, divisions, borders;
    if (!readWhole(argv[1], places) || !readWhole(argv[2], divisions) || (argc == 5 && !readWhole(argv[4], borders))) {
        std::fprintf(stderr, "cannot read %s, %s%s%s (missing, or larger than 512 MB)\n", argv[1], argv[2],
                     argc == 5 ? " or " : "", argc == 5 ? argv[4] : "");
        return 1;
    }
    std::string error;
    auto index = zt::gazetteer_index::build({places, divisions, borders}, &error);
    if (!index) {
        std::fprintf(stderr, "no gazetteer index: %s\n", error.c_str());
        return 1;
    }
    if (zt::writeFileAtomically(argv[3], *index)) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
