#pragma once
// Small image files made on the fly for the engine tests: an uncompressed RGB
// TIFF written by hand, turned into other formats by the command-line tools
// the setup installs (vips, exiftool, heif-enc).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "platform/fakes/TempFolder.h"

extern char** environ;

namespace zt::test {

struct Rgb {
    std::uint8_t r, g, b;
};

inline void put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Little-endian baseline TIFF, 8-bit RGB, one strip.
inline void writeTiff(const std::filesystem::path& path, int width, int height,
                      const std::function<Rgb(int x, int y)>& pixel, int orientation = 1) {
    std::string pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgb c = pixel(x, y);
            pixels.push_back(static_cast<char>(c.r));
            pixels.push_back(static_cast<char>(c.g));
            pixels.push_back(static_cast<char>(c.b));
        }
    const std::uint32_t bitsOffset = 8;
    const std::uint32_t dataOffset = bitsOffset + 6;
    const std::uint32_t ifdOffset = dataOffset + static_cast<std::uint32_t>(pixels.size());
    std::string out = "II";
    put16(out, 42);
    put32(out, ifdOffset);
    put16(out, 8), put16(out, 8), put16(out, 8);  // bits per sample
    out += pixels;
    struct Entry {
        unsigned tag, type;
        std::uint32_t count, value;
    };
    std::vector<Entry> entries = {
        {256, 4, 1, static_cast<std::uint32_t>(width)},
        {257, 4, 1, static_cast<std::uint32_t>(height)},
        {258, 3, 3, bitsOffset},
        {259, 3, 1, 1},  // no compression
        {262, 3, 1, 2},  // RGB
        {273, 4, 1, dataOffset},
        {274, 3, 1, static_cast<std::uint32_t>(orientation)},
        {277, 3, 1, 3},
        {278, 4, 1, static_cast<std::uint32_t>(height)},
        {279, 4, 1, static_cast<std::uint32_t>(pixels.size())},
        {284, 3, 1, 1},
    };
    put16(out, static_cast<unsigned>(entries.size()));
    for (const auto& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        put32(out, e.value);
    }
    put32(out, 0);
    std::ofstream(path, std::ios::binary) << out;
}

// Runs a program (no shell) and returns its exit status; -1 when it could not run.
inline int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "vips copy" into any format vips writes (by extension).
inline bool convertImage(const std::filesystem::path& from, const std::filesystem::path& to) {
    return run({"vips", "copy", from.string(), to.string()}) == 0;
}

inline bool exiftool(std::vector<std::string> args, const std::filesystem::path& file) {
    std::vector<std::string> argv = {"/usr/bin/exiftool", "-q", "-q", "-m", "-overwrite_original"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(file.string());
    return run(argv) == 0;
}

inline bool makeHeic(const std::filesystem::path& png, const std::filesystem::path& heic) {
    return run({"heif-enc", "-q", "60", "-o", heic.string(), png.string()}) == 0;
}

inline std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder under the system's temporary folder, removed at the end.
using TempDir = zt::TempFolder;

// A plain gradient JPEG of the given size.
inline bool makeJpeg(const std::filesystem::path& jpeg, int width = 32, int height = 24) {
    auto tiff = jpeg;
    tiff.replace_extension(".src.tif");
    writeTiff(tiff, width, height, [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 9), 120};
    });
    bool ok = convertImage(tiff, jpeg);
    std::filesystem::remove(tiff);
    return ok;
}

}  // namespace zt::test
