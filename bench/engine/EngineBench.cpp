// The metadata engine's background work on a folder of camera-size JPEGs,
// each side by side with the strongest reference a user has, measured in the
// same run in alternating turns (best and median of each):
//   (a) square thumbnails of side 400 on all cores vs vipsthumbnail over the
//       same files on one process per core (--vips-concurrency=1, the files
//       shared out in balanced chunks) (goal: at most 1.2 times its time), and
//       vs a bare libjpeg decode of the same files at the same scale on as
//       many threads (goal: at most 1.6 times);
//   (b) sorting by capture date vs "exiftool -fast2 -T -DateTimeOriginal" on
//       as many processes as the sorter has threads (its files in argument
//       files), and vs reading the first 64 KiB of every file with as many
//       threads (goals: at least 100 times exiftool, within 3 times the floor);
//   (c) memory held while big thumbnails are made for M gallery items, against
//       the thumbnail memory budget;
//   (d) a mixed folder of K camera-size PNG, TIFF and HEIC pictures (plain,
//       and grids of 512-pixel tiles as phones write them, 8 and 10 bits,
//       turned, and mirrored at 8 bits) through the gallery's big-thumbnail queue, one
//       decode per core and then as on a machine with 16 cores: time vs
//       vipsthumbnail split as in (a) (goal: at most 1.3 times), peak resident
//       memory (goal: at most 0.8 GiB both times);
//   (e) 400 px thumbnails of 640 x 480 JPEGs on all cores vs a bare libjpeg
//       decode of the same files at the same scale on as many threads (goal:
//       at most 1.6 times).
// "All cores" are the cores this process may run on (its CPU set).
//
//   zt_bench_engine [N=200] [M=2000] [folder or -] [K=120]
//
// ZT_BENCH_PARTS=ab (for example) runs only some of the parts. The exit status
// tells whether every goal holds (see bench/common/Goals.h).
// Without a folder, one 4032 x 3024 JPEG with a camera's EXIF block (and its
// embedded thumbnail) is made with convert and exiftool and copied N times.
#include <fcntl.h>
#include <malloc.h>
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
#include "platform/base/Cores.h"
#include "platform/base/MainQueue.h"
#include "platform/base/Numbers.h"
#include "platform/exiv2/ImageProperties.h"
#include "platform/exiv2/EmbeddedMetadata.h"
#include "platform/vips/VipsThumbnailRenderer.h"
#include "bench/common/BareJpegDecode.h"
#include "bench/common/Goals.h"
#include "bench/common/ProcessStatus.h"
#include "bench/common/ReadFloor.h"
#include "bench/common/RunProgram.h"
#include "bench/engine/HeifGrid.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

using zt::bench::peakResidentKiB;
using zt::bench::residentKiB;
using zt::bench::run;
using zt::bench::Goals;
using zt::bench::Times;

constexpr int kTurns = 3;

double seconds(SteadyClock::time_point since) {
    return std::chrono::duration<double>(SteadyClock::now() - since).count();
}

std::string fmt(double value, int decimals = 3) { return zt::bench::fixed(value, decimals); }

unsigned coreCount() { return zt::usableCores(); }

// vipsthumbnail on one process per core, one vips thread each, the files in
// balanced chunks (two a process, so one that finishes early takes another).
zt::bench::Split vipsSplit(int side, const fs::path& out, std::size_t files) {
    const unsigned cores = coreCount();
    return {{"vipsthumbnail", "--vips-concurrency=1", "-s", std::to_string(side) + "x" + std::to_string(side), "-m",
             "centre", "-o", (out / "%s.jpg").string()},
            cores,
            std::max<std::size_t>(1, (files + 2 * cores - 1) / (2 * cores)),
            "",
            {}};
}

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

// Starts the peak over from the memory held now.
void resetPeak() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void benchThumbnails(const std::vector<fs::path>& files, const fs::path& scratch, Goals& goals) {
    const unsigned cores = coreCount();
    zt::initializeVips();
    // Warm the page cache and libvips once.
    {
        zt::VipsThumbnailRenderer renderer;
        renderer.squareThumbnail(files.front(), 400);
    }
    fs::create_directories(scratch);
    const auto split = vipsSplit(400, scratch, files.size());
    Times ours, reference, bare;
    std::atomic<int> made{0};
    std::string failure;
    for (int turn = 0; turn < kTurns && failure.empty(); ++turn) {
        made = 0;
        auto start = SteadyClock::now();
        parallel(files.size(), cores, [&](std::size_t i) {
            thread_local zt::VipsThumbnailRenderer renderer;
            if (renderer.squareThumbnail(files[i], 400)) made.fetch_add(1);
        });
        ours.add(seconds(start));
        const auto vips = zt::bench::runSplit(split, files);
        if (vips.seconds) reference.add(*vips.seconds);
        else failure = vips.error;
        start = SteadyClock::now();
        parallel(files.size(), cores, [&](std::size_t i) { zt::bench::bareJpegDecode(files[i], 400); });
        bare.add(seconds(start));
    }
    std::printf("(a) thumbnails 400 px, %zu files, %u threads (%d made): ours %s; vipsthumbnail on %u processes %s; "
                "bare libjpeg decode at the same scale %s\n",
                files.size(), cores, made.load(), ours.text().c_str(), cores,
                failure.empty() ? reference.text().c_str() : ("failed: " + failure).c_str(), bare.text().c_str());
    const std::string goal = "(a) thumbnails ours / vipsthumbnail split";
    if (!failure.empty()) goals.failed(goal, failure);
    else goals.ratioAtMost(goal, ours, reference, 1.2);
    goals.ratioAtMost("(a) thumbnails ours / bare libjpeg decode", ours, bare, 1.6);
}

void benchSorting(const std::vector<fs::path>& files, const fs::path& scratch, Goals& goals) {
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
    auto floorRead = [&] {
        auto start = SteadyClock::now();
        parallel(files.size(), threads, [&](std::size_t i) { zt::bench::readFirst64KiB(files[i].c_str()); });
        return seconds(start);
    };
    const zt::bench::Split split{{"exiftool", "-fast2", "-T", "-DateTimeOriginal"}, threads, 0, "-@", scratch};
    Times ours, floor, exiftool;
    std::string failure;
    for (int turn = 0; turn < kTurns && failure.empty(); ++turn) {
        for (int i = 0; i < 3; ++i) {
            ours.add(sortWith({}));
            floor.add(floorRead());
        }
        const auto reference = zt::bench::runSplit(split, files);
        if (reference.seconds) exiftool.add(*reference.seconds);
        else failure = reference.error;
    }

    std::printf("(b) sort by capture date, %zu files, %u threads: ours %s; full-read reader %s s; 64 KiB floor %s; "
                "exiftool -fast2 -T on %u processes %s\n",
                files.size(), threads, ours.text(4).c_str(), fmt(fullRead, 4).c_str(), floor.text(4).c_str(), threads,
                failure.empty() ? exiftool.text().c_str() : ("failed: " + failure).c_str());
    std::printf("    full read / ours = %s\n", fmt(fullRead / ours.best(), 2).c_str());
    const std::string goal = "(b) exiftool -fast2 -T on " + std::to_string(threads) + " processes / ours";
    if (!failure.empty()) goals.failed(goal, failure);
    else goals.speedUpAtLeast(goal, ours, exiftool, 100);
    goals.ratioAtMost("(b) ours / 64 KiB floor", ours, floor, 3);
}

void benchMemory(const std::vector<fs::path>& files, int items, const fs::path& scratch, Goals& goals) {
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
    goals.atMost("(c) big thumbnails held, MiB", maxHeld / 1048576.0, static_cast<double>(budget >> 20), 1);
    gallery.clear();
    zt::galleryItemThumbnailQueue().waitUntilAllOperationsAreFinished();
    zt::configureGalleryItems({});
}

// K pictures of camera size, a fifth each PNG, TIFF, HEIC and HEIC as phones
// write it (grids of 512 x 512 tiles: 8 bits turned and mirrored, 10 bits
// turned; libheif mirrors only 8-bit pictures, so vipsthumbnail could show no
// mirrored 10-bit one), from one source.
std::vector<fs::path> makeMixedFolder(const fs::path& folder, int count) {
    fs::create_directories(folder);
    const fs::path source = folder / "source.png";
    const std::vector<std::string> kinds = {"png", "tif", "heic", "grid8.heic", "grid10.heic"};
    if (!run({"convert", "-size", "4032x3024", "plasma:fractal", source.string()}) ||
        !run({"vips", "copy", source.string(), (folder / "one.tif").string() + "[compression=lzw]"}) ||
        !run({"vips", "copy", source.string(), (folder / "one.heic").string() + "[Q=80]"}) ||
        !zt::bench::writeHeifGrid(source, 4032, 3024, 512, 8, {zt::heif::irot(1), zt::heif::imir(0)},
                                  folder / "tiles", folder / "one.grid8.heic") ||
        !zt::bench::writeHeifGrid(source, 4032, 3024, 512, 10, {zt::heif::irot(3)}, folder / "tiles",
                                  folder / "one.grid10.heic")) {
        std::fprintf(stderr, "could not make the mixed pictures (convert, vips and heif-enc are needed)\n");
        return {};
    }
    fs::rename(source, folder / "one.png");
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        const std::string& kind = kinds[static_cast<std::size_t>(i) % kinds.size()];
        const fs::path file = folder / ("IMG_" + std::to_string(1000 + i) + "." + kind);
        fs::copy_file(folder / ("one." + kind), file, fs::copy_options::overwrite_existing);
        files.push_back(file);
    }
    for (const auto& kind : kinds) fs::remove(folder / ("one." + kind));
    return files;
}

// Every file's big thumbnail through the gallery's queue, at most `decodes` at
// a time and within the decode budget; seconds, and the peak resident memory
// from the start of the run in KiB.
std::pair<double, long> galleryThumbnails(const std::vector<fs::path>& files, int decodes) {
    auto main = std::make_shared<zt::EventLoopMainQueue>();
    zt::GalleryItemServices services;
    services.mainQueue = main;
    services.defaultBigThumbnailSide = 400;
    services.bigThumbnailDecodes = decodes;
    zt::configureGalleryItems(services);
    std::vector<zt::GalleryItemRef> items;
    for (const auto& f : files) items.push_back(zt::GalleryItem::make(f, nullptr));
    resetPeak();
    std::size_t done = 0, made = 0;
    const auto start = SteadyClock::now();
    for (auto& item : items)
        item->requestThumbnailBig([&](const zt::ImageRef& image) {
            ++done;
            made += image != nullptr;
        });
    main->runUntil([&] { return done == items.size(); }, 600000);
    const double t = seconds(start);
    const long peak = peakResidentKiB();
    if (made != items.size()) std::printf("    (only %zu of %zu thumbnails made)\n", made, items.size());
    items.clear();
    zt::galleryItemThumbnailQueue().waitUntilAllOperationsAreFinished();
    zt::configureGalleryItems({});
    return {t, made == files.size() ? peak : -1};
}

void benchMixed(const std::vector<fs::path>& files, const fs::path& scratch, Goals& goals) {
    zt::initializeVips();
    const unsigned cores = coreCount();
    const int wide = 16;
    fs::create_directories(scratch);
    const auto split = vipsSplit(400, scratch, files.size());
    galleryThumbnails({files.begin(), files.begin() + std::min<std::size_t>(files.size(), 3)}, 0);  // warm
    Times ours, reference;
    long peak = 0, peakWide = 0, most = 0;
    std::string failure;
    for (int turn = 0; turn < 2 && failure.empty(); ++turn) {
        zt::thumbnailDecodeBudget().resetMostHeld();
        const auto [t, p] = galleryThumbnails(files, 0);
        most = std::max<long>(most, static_cast<long>(zt::thumbnailDecodeBudget().mostHeld() >> 20));
        ours.add(t);
        peak = p < 0 || peak < 0 ? -1 : std::max(peak, p);
        const auto vips = zt::bench::runSplit(split, files);
        if (vips.seconds) reference.add(*vips.seconds);
        else failure = vips.error;
    }
    const auto [tWide, pWide] = galleryThumbnails(files, wide);
    peakWide = pWide;
    std::printf("(d) mixed PNG/TIFF/HEIC folder, %zu files, 400 px: ours (%u at a time) %s, peak resident %ld MiB, "
                "decode estimates held at most %ld MiB of %zu; as with %d cores %s s, peak %ld MiB; "
                "vipsthumbnail on %u processes %s\n",
                files.size(), cores, ours.text().c_str(), peak / 1024, most, zt::thumbnailDecodeBudget().limit() >> 20,
                wide, fmt(tWide).c_str(), peakWide / 1024, cores,
                failure.empty() ? reference.text().c_str() : ("failed: " + failure).c_str());
    const std::string goal = "(d) mixed folder ours / vipsthumbnail split";
    if (!failure.empty()) goals.failed(goal, failure);
    else goals.ratioAtMost(goal, ours, reference, 1.3);
    if (peak < 0 || peakWide < 0) {
        goals.failed("(d) mixed folder peak memory", "not every thumbnail was made");
        return;
    }
    goals.atMost("(d) mixed folder peak resident MiB, " + std::to_string(cores) + " at a time", peak / 1024.0, 819.2, 0);
    goals.atMost("(d) mixed folder peak resident MiB, as with 16 cores", peakWide / 1024.0, 819.2, 0);
}

void benchSmallJpegs(const fs::path& folder, int count, Goals& goals) {
    constexpr int side = 400;
    fs::create_directories(folder);
    const fs::path source = folder / "source.jpg";
    if (!run({"convert", "-size", "640x480", "plasma:fractal", "-quality", "85", source.string()})) {
        goals.failed("(e) 640 x 480 thumbnails", "could not make the pictures (convert is needed)");
        return;
    }
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        files.push_back(folder / ("IMG_" + std::to_string(1000 + i) + ".jpg"));
        fs::copy_file(source, files.back(), fs::copy_options::overwrite_existing);
    }
    const unsigned cores = coreCount();
    zt::initializeVips();
    Times ours, bare;
    std::atomic<int> made{0};
    for (int turn = 0; turn < 5; ++turn) {
        made = 0;
        auto start = SteadyClock::now();
        parallel(files.size(), cores, [&](std::size_t i) {
            thread_local zt::VipsThumbnailRenderer renderer;
            if (renderer.squareThumbnail(files[i], side)) made.fetch_add(1);
        });
        ours.add(seconds(start));
        start = SteadyClock::now();
        parallel(files.size(), cores, [&](std::size_t i) { zt::bench::bareJpegDecode(files[i], side); });
        bare.add(seconds(start));
    }
    std::printf("(e) %d px thumbnails of %zu 640 x 480 JPEGs on %u threads (%d made): ours %s; bare libjpeg decode at "
                "the same scale %s\n",
                side, files.size(), cores, made.load(), ours.text(4).c_str(), bare.text(4).c_str());
    goals.ratioAtMost("(e) 640 x 480 thumbnails ours / bare libjpeg decode", ours, bare, 1.6);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const int items = argc > 2 ? std::atoi(argv[2]) : 2000;
    const bool givenFolder = argc > 3 && std::string(argv[3]) != "-";
    const int mixed = argc > 4 ? std::atoi(argv[4]) : 120;
    fs::path root = fs::temp_directory_path() / ("zt-bench-engine-" + std::to_string(::getpid()));
    const char* partsEnv = std::getenv("ZT_BENCH_PARTS");
    const std::string parts = partsEnv ? partsEnv : "abcde";
    auto has = [&parts](char part) { return parts.find(part) != std::string::npos; };
    std::printf("(the machine may be shared with other work: each reference runs in turns with ours)\n");
    Goals goals;
    // A folder that cannot be made is not left behind half made.
    auto cannotMake = [&root] {
        std::error_code ec;
        fs::remove_all(root, ec);
        return 2;
    };
    // First, while the process is small: its peak memory is a goal.
    if (has('d') && mixed > 0) {
        std::printf("making %d PNG, TIFF and HEIC pictures in %s ...\n", mixed, (root / "mixed").c_str());
        const auto files = makeMixedFolder(root / "mixed", mixed);
        if (files.empty()) return cannotMake();
        benchMixed(files, root / "vipsthumbnail-mixed", goals);
    }
    std::vector<fs::path> files;
    if (has('a') || has('b') || has('c')) {
        if (givenFolder) {
            files = listFolder(argv[3]);
        } else {
            std::printf("making %d camera-size JPEGs in %s ...\n", count, root.c_str());
            files = makeFolder(root / "corpus", count);
        }
        if (files.empty()) return cannotMake();
    }
    if (has('a')) benchThumbnails(files, root / "vipsthumbnail", goals);
    if (has('b')) benchSorting(files, root / "exiftool-args", goals);
    if (has('c') && items > 0) benchMemory(files, items, root / "items", goals);
    if (has('e')) benchSmallJpegs(root / "small", 2000, goals);
    std::error_code ec;
    fs::remove_all(root, ec);
    return goals.finish();
}
