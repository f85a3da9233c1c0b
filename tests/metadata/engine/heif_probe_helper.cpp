// Makes one thumbnail of a file as the gallery does (the memory estimate, then
// the square) and its preview, and prints the sides made (0: none), the
// milliseconds taken and the process's peak resident memory in KiB; with a
// third argument, writes the square's RGBA bytes there.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/vips/VipsThumbnailRenderer.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || !zt::initializeVips()) return 2;
    const std::filesystem::path file = argv[1];
    const int side = std::atoi(argv[2]);
    const auto start = std::chrono::steady_clock::now();
    zt::VipsThumbnailRenderer renderer;
    renderer.decodeMemoryEstimate(file, side);
    const zt::ImageRef square = renderer.squareThumbnail(file, side);
    const zt::ImageRef preview = zt::uprightImage(file, 1024);
    const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%d %d %lld %ld\n", square ? square->width : 0, preview ? preview->width : 0,
                static_cast<long long>(taken.count()), usage.ru_maxrss);
    if (argc == 4 && square)
        std::ofstream(argv[3], std::ios::binary)
            .write(reinterpret_cast<const char*>(square->pixels.data()), static_cast<std::streamsize>(square->pixels.size()));
    return 0;
}
