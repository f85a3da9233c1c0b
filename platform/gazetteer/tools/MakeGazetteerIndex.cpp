// Build step: turns the GeoNames place dump, its division names, the country
// shapes and the ISO 3166-2 subdivisions into the gazetteer's index file.
//   zt_make_gazetteer_index <cities1000.txt> <admin1.json> <output>
//                           [--borders <countries.json>] [--subdivisions <2.js>]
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
    const char* usage = "usage: %s <cities1000.txt> <admin1.json> <output> [--borders <countries.json>] [--subdivisions <2.js>]\n";
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, usage, argv[0]);
        return 2;
    }
    std::string places, divisions, borders, subdivisions;
    auto read = [](const char* path, std::string& out) {
        if (readWhole(path, out)) return true;
        std::fprintf(stderr, "cannot read %s (missing, or larger than 512 MB)\n", path);
        return false;
    };
    if (!read(argv[1], places) || !read(argv[2], divisions)) return 1;
    for (int i = 4; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        std::string* into = option == "--borders" ? &borders : option == "--subdivisions" ? &subdivisions : nullptr;
        if (!into) {
            std::fprintf(stderr, usage, argv[0]);
            return 2;
        }
        if (!read(argv[i + 1], *into)) return 1;
    }
    std::string error;
    auto index = zt::gazetteer_index::build({.places = places, .divisions = divisions, .borders = borders, .subdivisions = subdivisions}, &error);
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
