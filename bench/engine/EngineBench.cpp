// The metadata engine's background work on a folder of camera-size JPEGs,
// each side by side with a reference measured in the same run:
//   (a) square thumbnails of side 400 on all cores vs vipsthumbnail over the
//       same files (target: at most 1.2 times its time);
//   (b) sorting by capture date vs "exiftool -T -DateTimeOriginal" and vs
//       reading the first 64 KiB of every file with as many threads as the
//       sorter uses (targets: at least 100 times faster than exiftool, within
//       3 times the 64 KiB floor);
//   (c) peak memory while big thumbnails are made for M gallery items, against
//       the thumbnail memory budget.
//
//   zt_bench_engine [N=200] [M=2000] [folder]
//
// ZT_BENCH_PARTS=ab (for example) runs only some of the three.
// Without a folder, one 4032 x 3024 JPEG with a camera's EXIF block (and its
// embedded thumbnail) is made with convert and exiftool and copied N times.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "metadata/engine/ExifDateSorterService.h"
#include "metadata/engine/GalleryItem.h"
#include "platform/base/MainQueue.h"
#include "platform/base/Numbers.h"
#include "platform/exiv2/ImageProperties.h"
#include "platform/exiv2/EmbeddedMetadata.h"
#include "platform/vips/VipsThumbnailRenderer.h"
#include "bench/common/RunProgram.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

using zt::bench::run;

double seconds(SteadyClock::time_point since) {
    return std::chrono::duration<double>(SteadyClock::now() - since).count();
}

std::string fmt(double value, int decimals = 3) { return zt::numbers::formatFixed(value, decimals); }

std::vector<fs::path> makeFolder(const fs::path& folder, int count) {
    fs::create_directories(folder);
    const fs::path source = folder / "source.jpg";
    const fs::path thumb = folder / "thumb.jpg";
    if (!run({"convert", "-size", "4032x3024", "plasma:fractal", "-quality", "92", source.string()}) ||
        !run({"convert", source.string(), "-resize", "160x120", "-quality", "80", thumb.string()}) ||
        !run({"exiftool", "-q", "-overwrite_original", "-Make=Camera", "-Model=Model 1", "-ExposureTime=1/250",
              "-FNumber=5.6", "-ISO=200", "-FocalLength=35", "-DateTimeOriginal=2021:07:14 09:30:05",
              "-CreateDate=2021:07:14 09:30:05", "-ThumbnailImage<=" + thumb.string(), source.string()})) {
        std::fprintf(stderr, "could not make the source image (convert and exiftool are needed)\n");
        return {};
    }
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        const fs::path file = folder / ("IMG_" + std::to_string(1000 + i) + ".jpg");
        fs::copy_file(source, file, fs::copy_options::overwrite_existing);
        files.push_back(file);
    }
    fs::remove(source);
    fs::remove(thumb);
    return files;
}

std::vector<fs::path> listFolder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".jpg" || ext == ".JPG" || ext == ".jpeg") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs `work(i)` for every index on `threads` threads.
template <class Work>
void parallel(std::size_t count, unsigned threads, Work work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
        });
    for (auto& t : pool) t.join();
}

long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void benchThumbnails(const std::vector<fs::path>& files, const fs::path& scratch) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    zt::initializeVips();
    // Warm the page cache and libvips once.
    {
        zt::VipsThumbnailRenderer renderer;
        renderer.squareThumbnail(files.front(), 400);
    }
    auto start = SteadyClock::now();
    std::atomic<int> made{0};
    parallel(files.size(), cores, [&](std::size_t i) {
        thread_local zt::VipsThumbnailRenderer renderer;
        if (renderer.squareThumbnail(files[i], 400)) made.fetch_add(1);
    });
    const double ours = seconds(start);

    fs::create_directories(scratch);
    std::vector<std::string> argv = {"vipsthumbnail", "-s", "400x400", "-m", "centre",
                                     "-o", (scratch / "%s.jpg").string()};
    for (const auto& f : files) argv.push_back(f.string());
    start = SteadyClock::now();
    const bool refOk = run(argv);
    const double reference = seconds(start);
    std::printf("(a) thumbnails 400 px, %zu files, %u threads: ours %s s (%d made), vipsthumbnail %s s%s\n",
                files.size(), cores, fmt(ours).c_str(), made.load(), fmt(reference).c_str(),
                refOk ? "" : " (failed)");
    std::printf("    ratio ours / vipsthumbnail = %s (target <= 1.2)\n", fmt(ours / reference, 2).c_str());
}

void benchSorting(const std::vector<fs::path>& files) {
    zt::initializeImageProperties();
    zt::initializeEmbeddedMetadata();
    auto main = std::make_shared<zt::EventLoopMainQueue>();
    auto sortWith = [&](zt::ExifDateReader reader) {
        zt::ExifDateSorterService service(main, std::move(reader));
        bool done = false;
        std::size_t sorted = 0;
        auto start = SteadyClock::now();
        service.sort(files, nullptr, [&](std::vector<fs::path> result) {
            sorted = result.size();
            done = true;
        });
        main->runUntil([&] { return done; }, 600000);
        double t = seconds(start);
        if (sorted != files.size()) std::printf("    (sorted %zu of %zu)\n", sorted, files.size());
        return t;
    };
    sortWith({});  // warm
    const double ours = sortWith({});
    const double fullRead = sortWith([](const fs::path& file) -> std::optional<zt::TimePoint> {
        auto properties = zt::imageProperties().copyPropertiesAtIndex0(file.string());
        if (!properties) return std::nullopt;
        auto exif = zt::findProperty(*properties, "{Exif}");
        if (!exif || !exif->dictionary()) return std::nullopt;
        auto value = zt::findProperty(*exif->dictionary(), "DateTimeOriginal");
        if (!value || !value->text()) return std::nullopt;
        return zt::parseExifDate(*value->text());
    });

    const unsigned threads = static_cast<unsigned>(zt::ExifDateSorterExtractionWorker::chunks(files.size()).size());
    auto start = SteadyClock::now();
    std::atomic<long> bytes{0};
    parallel(files.size(), threads, [&](std::size_t i) {
        static thread_local std::vector<char> buffer(64 * 1024);
        int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) bytes.fetch_add(n);
        ::close(fd);
    });
    const double floor = seconds(start);

    std::vector<std::string> argv = {"exiftool", "-T", "-DateTimeOriginal"};
    for (const auto& f : files) argv.push_back(f.string());
    start = SteadyClock::now();
    run(argv);
    const double exiftool = seconds(start);

    std::printf("(b) sort by capture date, %zu files, %u threads: ours %s s, full-read reader %s s, "
                "64 KiB floor %s s, exiftool -T %s s\n",
                files.size(), threads, fmt(ours, 4).c_str(), fmt(fullRead, 4).c_str(), fmt(floor, 4).c_str(),
                fmt(exiftool).c_str());
    std::printf("    exiftool / ours = %s (target >= 100); ours / floor = %s (target <= 3); "
                "full read / ours = %s\n",
                fmt(exiftool / ours, 1).c_str(), fmt(ours / floor, 2).c_str(), fmt(fullRead / ours, 2).c_str());
}

void benchMemory(const std::vector<fs::path>& files, int items, const fs::path& scratch) {
    // M distinct paths over the corpus (hard links: one file each for the items).
    fs::create_directories(scratch);
    std::vector<fs::path> paths;
    for (int i = 0; i < items; ++i) {
        fs::path link = scratch / ("item_" + std::to_string(i) + ".jpg");
        std::error_code ec;
        if (!fs::exists(link)) fs::create_hard_link(files[static_cast<std::size_t>(i) % files.size()], link, ec);
        if (ec) fs::copy_file(files[static_cast<std::size_t>(i) % files.size()], link, ec);
        paths.push_back(link);
    }
    const std::size_t budget = 64u << 20;
    auto main = std::make_shared<zt::EventLoopMainQueue>();
    zt::GalleryItemServices services;
    services.mainQueue = main;
    services.bigThumbnailBudgetBytes = budget;
    services.defaultBigThumbnailSide = 400;
    zt::configureGalleryItems(services);

    const long before = residentKiB();
    std::vector<zt::GalleryItemRef> gallery;
    for (const auto& p : paths) gallery.push_back(zt::GalleryItem::make(p, nullptr));
    std::size_t done = 0, maxHeld = 0;
    auto start = SteadyClock::now();
    // Requests in windows of 60, as a scrolling grid asks for the visible cells.
    for (std::size_t first = 0; first < gallery.size(); first += 60) {
        std::size_t last = std::min(gallery.size(), first + 60);
        for (std::size_t i = first; i < last; ++i) gallery[i]->requestThumbnailBig([&](const zt::ImageRef&) { ++done; });
        main->runUntil([&] {
            maxHeld = std::max(maxHeld, zt::bigThumbnailBytesHeld());
            return done >= last;
        }, 600000);
    }
    const double t = seconds(start);
    const long after = residentKiB();
    std::size_t kept = 0;
    for (auto& item : gallery) kept += item->thumbnailBig != nullptr;
    std::printf("(c) big thumbnails 400 px for %zu items in %s s: budget %zu MiB, most held %s MiB, %zu kept; "
                "resident %ld -> %ld MiB (peak %ld MiB); without a budget they would hold %s MiB\n",
                gallery.size(), fmt(t, 1).c_str(), budget >> 20, fmt(maxHeld / 1048576.0, 1).c_str(), kept,
                before / 1024, after / 1024, peakResidentKiB() / 1024,
                fmt(gallery.size() * 400.0 * 400 * 4 / 1048576.0, 0).c_str());
    gallery.clear();
    zt::galleryItemThumbnailQueue().waitUntilAllOperationsAreFinished();
    zt::configureGalleryItems({});
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const int items = argc > 2 ? std::atoi(argv[2]) : 2000;
    fs::path root = fs::temp_directory_path() / ("zt-bench-engine-" + std::to_string(::getpid()));
    std::vector<fs::path> files;
    if (argc > 3) {
        files = listFolder(argv[3]);
    } else {
        std::printf("making %d camera-size JPEGs in %s ...\n", count, root.c_str());
        files = makeFolder(root / "corpus", count);
    }
    if (files.empty()) return 1;
    const char* partsEnv = std::getenv("ZT_BENCH_PARTS");
    const std::string parts = partsEnv ? partsEnv : "abc";
    if (parts.find('a') != std::string::npos) benchThumbnails(files, root / "vipsthumbnail");
    if (parts.find('b') != std::string::npos) benchSorting(files);
    if (parts.find('c') != std::string::npos && items > 0) benchMemory(files, items, root / "items");
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
