// Reading the tags of a folder of camera-size JPEGs with 4 threads, side by
// side with exiftool over the same folder and with reading only the first
// 64 KiB of each file (the floor: what any reader must at least do).
//
//   zt_bench_reading [N=200] [folder]
//
// Without a folder, one 4032 x 3024 JPEG with EXIF, IPTC, XMP and GPS is made
// (convert, exiftool) and copied N times into a temporary folder.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "metadata/reading/ReadImageTagsService.h"
#include "platform/base/Numbers.h"
#include "bench/common/RunProgram.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int kThreads = 4;

using zt::bench::run;

std::vector<std::string> makeFolder(const fs::path& folder, int count) {
    fs::create_directories(folder);
    const fs::path source = folder / "source.jpg";
    if (!run({"convert", "-size", "4032x3024", "plasma:fractal", "-quality", "92", source.string()}) ||
        !run({"exiftool", "-q", "-overwrite_original", "-charset", "iptc=UTF8", "-IPTC:CodedCharacterSet=UTF8",
              // What a camera writes.
              "-Make=Camera", "-Model=Model 1", "-ExposureTime=1/250", "-FNumber=5.6", "-ISO=200",
              "-FocalLength=35", "-DateTimeOriginal=2021:07:14 09:30:05", "-CreateDate=2021:07:14 09:30:05",
              // What the program writes.
              "-Caption-Abstract=Picnic by the river", "-Description=Picnic by the river",
              "-ImageDescription=Picnic by the river", "-Keywords=Ann,Bob", "-Subject=Ann,Bob",
              "-Sub-location=Champ de Mars", "-Location=Champ de Mars", "-City=Paris",
              "-Province-State=Île-de-France", "-State=Île-de-France", "-Country-PrimaryLocationName=France",
              "-Country=France", "-GPSLatitude=48.8584", "-GPSLatitudeRef=N", "-GPSLongitude=2.2945",
              "-GPSLongitudeRef=E", "-GPSTimeStamp=10:11:12", "-OriginatingProgram=ZarvoTag",
              "-ProgramVersion=1.0.0", source.string()})) {
        std::fprintf(stderr, "could not make the source image (convert and exiftool are needed)\n");
        return {};
    }
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const fs::path file = folder / ("IMG_" + std::to_string(1000 + i) + ".jpg");
        fs::copy_file(source, file, fs::copy_options::overwrite_existing);
        files.push_back(file.string());
    }
    fs::remove(source);
    return files;
}

// Runs `work` over every file on kThreads threads; returns seconds.
template <class Work>
double overFiles(const std::vector<std::string>& files, Work work) {
    std::atomic<std::size_t> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < files.size(); i = next++) work(files[i]);
        });
    }
    for (auto& thread : threads) thread.join();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class Measure>
double best(int rounds, Measure measure) {
    double result = 1e300;
    for (int i = 0; i < rounds; ++i) result = std::min(result, measure());
    return result;
}

std::string fixed(double v, int decimals) { return zt::numbers::formatFixed(v, decimals); }

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    fs::path folder;
    bool made = false;
    std::vector<std::string> files;
    if (argc > 2) {
        folder = argv[2];
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        if (static_cast<int>(files.size()) > count) files.resize(static_cast<std::size_t>(count));
    } else {
        folder = fs::temp_directory_path() / ("zt-bench-reading-" + std::to_string(::getpid()));
        files = makeFolder(folder, count);
        made = true;
    }
    if (files.empty()) return 1;
    zt::initializeImageProperties();

    std::atomic<std::size_t> tagsRead{0};
    const auto ours = [&] {
        return overFiles(files, [&](const std::string& path) {
            tagsRead.fetch_add(zt::ReadImageTagsService(path).readTags().size(), std::memory_order_relaxed);
        });
    };
    const auto floor = [&] {
        return overFiles(files, [](const std::string& path) {
            static thread_local std::vector<char> buffer(64 * 1024);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return;
            std::size_t got = 0;
            while (got < buffer.size()) {
                const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
    };
    const auto exiftool = [&] {
        std::vector<std::string> args = {"exiftool", "-fast2", "-j"};
        args.insert(args.end(), files.begin(), files.end());
        const auto start = Clock::now();
        if (!run(args)) std::fprintf(stderr, "exiftool failed\n");
        return std::chrono::duration<double>(Clock::now() - start).count();
    };

    // Warm the page cache so every contender reads from memory, then take the
    // best of rounds that alternate, so a busy machine hurts both alike.
    floor();
    ours();
    double oursSeconds = 1e300, floorSeconds = 1e300;
    for (int round = 0; round < 15; ++round) {
        oursSeconds = std::min(oursSeconds, ours());
        floorSeconds = std::min(floorSeconds, floor());
    }
    const double exiftoolSeconds = best(2, exiftool);
    // The same on one thread: the cost per file without any contention.
    kThreads = 1;
    double oursOne = 1e300, floorOne = 1e300;
    for (int round = 0; round < 5; ++round) {
        oursOne = std::min(oursOne, ours());
        floorOne = std::min(floorOne, floor());
    }
    kThreads = 4;

    std::printf("files: %zu, threads: %d, tags read from the first file: %zu\n", files.size(), kThreads,
                zt::ReadImageTagsService(files.front()).readTags().size());
    std::printf("ReadImageTagsService:       %s ms (%s ms per file)\n", fixed(oursSeconds * 1e3, 1).c_str(),
                fixed(oursSeconds * 1e3 / static_cast<double>(files.size()), 3).c_str());
    std::printf("first 64 KiB of each file:  %s ms\n", fixed(floorSeconds * 1e3, 1).c_str());
    std::printf("exiftool -fast2 -j:         %s ms\n", fixed(exiftoolSeconds * 1e3, 1).c_str());
    std::printf("exiftool / ours:            %s (target >= 20)\n", fixed(exiftoolSeconds / oursSeconds, 1).c_str());
    std::printf("ours / 64 KiB floor:        %s (target <= 6)\n", fixed(oursSeconds / floorSeconds, 2).c_str());
    const double perFile = 1e6 / static_cast<double>(files.size());
    std::printf("one thread, per file:       ours %s us, floor %s us, ratio %s\n", fixed(oursOne * perFile, 1).c_str(),
                fixed(floorOne * perFile, 1).c_str(), fixed(oursOne / floorOne, 2).c_str());

    if (made) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    return 0;
}
