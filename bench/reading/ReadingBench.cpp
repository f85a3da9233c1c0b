// Reading the tags of a folder of camera-size JPEGs with 4 threads, side by
// side with exiftool asked for the same tags over the same folder on as many
// processes (its file list in an argument file) and with reading only the
// first 64 KiB of each file (the floor: what any reader must at least do). The
// three run in turns; the best and the median of each are compared. Goals:
// exiftool / ours >= 20, ours / floor <= 6; the exit status tells whether they
// hold (see Goals.h). Enough files that a turn of the floor is long beside
// starting its threads.
//
//   zt_bench_reading [N=2000] [folder]
//
// Without a folder, one 4032 x 3024 JPEG with EXIF, IPTC, XMP and GPS is made
// (convert, exiftool) and copied N times into a temporary folder, each copy
// with an image ID of its own, so no two files are the same. Its picture is a
// smooth one that compresses well: the readers never look at it, and the
// files stay few enough megabytes to be read from memory.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "metadata/reading/ReadImageTagsService.h"
#include "platform/base/Numbers.h"
#include "bench/common/Goals.h"
#include "bench/common/ReadFloor.h"
#include "bench/common/RunProgram.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int kThreads = 4;

using zt::bench::run;

std::vector<std::string> makeFolder(const fs::path& folder, int count) {
    fs::create_directories(folder);
    const fs::path source = folder / "source.jpg";
    if (!run({"convert", "-size", "4032x3024", "gradient:navy-orange", "-quality", "92", source.string()}) ||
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
              "-ProgramVersion=1.0.0", "-ImageUniqueID=" + std::string(32, '0'), source.string()})) {
        std::fprintf(stderr, "could not make the source image (convert and exiftool are needed)\n");
        return {};
    }
    std::ifstream in(source, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::size_t id = bytes.find(std::string(32, '0'));
    if (id == std::string::npos) {
        std::fprintf(stderr, "the image ID was not written\n");
        return {};
    }
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const fs::path file = folder / ("IMG_" + std::to_string(1000 + i) + ".jpg");
        std::string copy = bytes;
        const std::string number = std::to_string(i);
        copy.replace(id + 32 - number.size(), number.size(), number);
        std::ofstream(file, std::ios::binary) << copy;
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

using zt::bench::fixed;

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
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
        return overFiles(files, [](const std::string& path) { zt::bench::readFirst64KiB(path.c_str()); });
    };
    const fs::path scratch = fs::temp_directory_path() / ("zt-bench-reading-args-" + std::to_string(::getpid()));
    std::vector<fs::path> paths(files.begin(), files.end());
    // exiftool asked for the tags the reader reads, by the names it writes them.
    std::vector<std::string> exiftool{"exiftool", "-fast2", "-j"};
    for (const auto& names : zt::ReadImageTagsService::defaultTagsVariants()) exiftool.push_back("-" + names.front());
    zt::bench::Split split{exiftool, static_cast<unsigned>(kThreads), 0, "-@", scratch};

    // Warm the page cache so every contender reads from memory, then take
    // rounds that alternate, so a busy machine hurts all alike.
    floor();
    ours();
    zt::bench::Times oursTimes, floorTimes, exiftoolTimes;
    std::string failure;
    for (int round = 0; round < 5 && failure.empty(); ++round) {
        for (int i = 0; i < 3; ++i) {
            oursTimes.add(ours());
            floorTimes.add(floor());
        }
        const auto reference = zt::bench::runSplit(split, paths);
        if (!reference.seconds) failure = reference.error;
        else exiftoolTimes.add(*reference.seconds);
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    // The same on one thread: the cost per file without any contention.
    kThreads = 1;
    zt::bench::Times oursOne, floorOne;
    for (int round = 0; round < 5; ++round) {
        oursOne.add(ours());
        floorOne.add(floor());
    }
    kThreads = 4;

    std::printf("files: %zu, threads: %d, tags read from the first file: %zu (the machine may be shared: turns alternate)\n",
                files.size(), kThreads, zt::ReadImageTagsService(files.front()).readTags().size());
    std::printf("ReadImageTagsService:            %s\n", oursTimes.text(1, 1e3, "ms").c_str());
    std::printf("first 64 KiB of each file:       %s\n", floorTimes.text(1, 1e3, "ms").c_str());
    if (failure.empty())
        std::printf("exiftool -fast2 -j <the same tags> on %d processes: %s\n", kThreads,
                    exiftoolTimes.text(1, 1e3, "ms").c_str());
    else
        std::printf("exiftool -fast2 -j <the same tags> on %d processes: failed: %s\n", kThreads, failure.c_str());
    const double perFile = 1e6 / static_cast<double>(files.size());
    std::printf("one thread, per file:            ours %s us, floor %s us, ratio %s (best turns)\n",
                fixed(oursOne.best() * perFile, 1).c_str(), fixed(floorOne.best() * perFile, 1).c_str(),
                fixed(oursOne.best() / floorOne.best(), 2).c_str());
    zt::bench::Goals goals;
    const std::string vsExiftool = "exiftool on " + std::to_string(kThreads) + " processes / ours";
    if (failure.empty()) goals.speedUpAtLeast(vsExiftool, oursTimes, exiftoolTimes, 20);
    else goals.failed(vsExiftool, failure);
    goals.ratioAtMost("ours / 64 KiB floor", oursTimes, floorTimes, 6);

    if (made) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    return goals.finish();
}
