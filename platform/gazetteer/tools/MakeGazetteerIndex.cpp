// Build step: turns the GeoNames place dump and its division names into the
// gazetteer's index file.
//   zt_make_gazetteer_index <cities1000.txt> <admin1.json> <output>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/FileManager.h"
#include "platform/gazetteer/GazetteerIndex.h"

namespace {

bool readWhole(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <cities1000.txt> <admin1.json> <output>\n", argv[0]);
        return 2;
    }
    std::string places, divisions;
    if (!readWhole(argv[1], places) || !readWhole(argv[2], divisions)) {
        std::fprintf(stderr, "cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    std::string error;
    auto index = zt::gazetteer_index::build(places, divisions, &error);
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
