// The gallery panel offscreen over a folder of small JPEGs it makes, each
// figure side by side with the strongest reference a user has, measured in the
// same run:
//   (a) time to the first screen of thumbnails, listing and panel start
//       included, vs vipsthumbnail making the same first-screen images on one
//       process per core (--vips-concurrency=1) (goal: at most 1.5 times);
//   (b) time to all indicators vs "exiftool -fast2 -j" over the same files on
//       as many processes as the indicator refresh has threads, its file lists
//       in argument files (goal: at least 20 times faster);
//   (c) thumbnails of the whole folder through the gallery's own path (the
//       items' requests on their queue) vs vipsthumbnail over every file split
//       as in (a), in alternating turns, best and median of each (goal: at
//       most 1.2 times), and vs a bare libjpeg decode of every file at the
//       same scale on one thread per core (goal: at most 1.6 times);
//   (d) peak memory after scrolling the whole folder end to end, page by page
//       (goal: under 400 MiB).
// A reference run that fails is said to have failed, with no ratio; the exit
// status tells whether every goal holds (see bench/common/Goals.h).
//
//   zt_bench_gallery [N=10000] [folder]
//
// Without a folder, four 640 x 480 JPEGs (no metadata; a date; a date,
// keywords and a description; a GPS position and a city) are made with
// convert and exiftool, each with an EXIF thumbnail, and linked N times.
#include <QApplication>
#include <QScrollBar>
#include <QTimer>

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

#include "AppLogic/Actions/Visit.h"
#include "bench/common/BareJpegDecode.h"
#include "bench/common/Goals.h"
#include "bench/common/ProcessStatus.h"
#include "bench/common/RunProgram.h"
#include "bench/gallery/QtMainQueue.h"
#include "folders/tree/FolderItem.h"
#include "interface/panels/gallery/GalleryModel.h"
#include "interface/panels/gallery/GalleryPanel.h"
#include "interface/panels/gallery/GalleryView.h"
#include "platform/base/Cores.h"
#include "platform/base/Numbers.h"
#include "platform/vips/VipsThumbnailRenderer.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using zt::bench::run;

namespace {

// Turns of (c), ours then the reference each time.
constexpr int kTurns = 3;
// Threads of the indicator refresh.
constexpr unsigned kIndicatorThreads = 4;

double seconds(SteadyClock::time_point since) {
    return std::chrono::duration<double>(SteadyClock::now() - since).count();
}
std::string fmt(double value, int decimals = 3) { return zt::bench::fixed(value, decimals); }

bool makeFolder(const fs::path& folder, int count) {
    fs::create_directories(folder);
    const fs::path thumb = folder / "thumb.jpg";
    std::vector<fs::path> sources;
    const std::vector<std::vector<std::string>> tags = {
        {},
        {"-DateTimeOriginal=2021:07:14 09:30:05"},
        {"-DateTimeOriginal=2020:01:02 10:00:00", "-Keywords=Ann", "-Keywords=Bob", "-Caption-Abstract=At the lake"},
        {"-GPSLatitude=48.8584", "-GPSLatitudeRef=N", "-GPSLongitude=2.2945", "-GPSLongitudeRef=E", "-City=Paris",
         "-Country-PrimaryLocationName=France", "-Province-State=Ile-de-France"},
    };
    for (std::size_t v = 0; v < tags.size(); ++v) {
        const fs::path source = folder / ("source" + std::to_string(v) + ".jpg");
        if (!run({"convert", "-size", "640x480", "plasma:fractal", "-quality", "85", source.string()}) ||
            !run({"convert", source.string(), "-resize", "160x120", "-quality", "80", thumb.string()}))
            return false;
        std::vector<std::string> argv = {"exiftool", "-q", "-overwrite_original", "-Make=Camera",
                                         "-ThumbnailImage<=" + thumb.string()};
        argv.insert(argv.end(), tags[v].begin(), tags[v].end());
        argv.push_back(source.string());
        if (!run(argv)) return false;
        sources.push_back(source);
    }
    for (int i = 0; i < count; ++i) {
        std::error_code ec;
        fs::create_hard_link(sources[static_cast<std::size_t>(i) % sources.size()],
                             folder / ("IMG_" + std::to_string(10000 + i) + ".jpg"), ec);
        if (ec) return false;
    }
    for (const auto& s : sources) fs::remove(s);
    fs::remove(thumb);
    return true;
}

// The best of `turns` runs of a reference; the error when one fails.
zt::bench::SplitResult bestOf(int turns, const zt::bench::Split& split, const std::vector<fs::path>& files) {
    zt::bench::SplitResult best;
    for (int turn = 0; turn < turns; ++turn) {
        auto result = zt::bench::runSplit(split, files);
        if (!result.seconds) return result;
        if (!best.seconds || *result.seconds < *best.seconds) best = result;
    }
    return best;
}

// Processes events until `done()`, at most `limitSeconds`.
template <class Done>
bool waitFor(Done done, double limitSeconds) {
    const auto start = SteadyClock::now();
    QTimer tick;
    tick.start(5);  // wakes the loop even when no result arrives
    while (!done()) {
        if (seconds(start) > limitSeconds) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool screenDone(zt::ui::GalleryPanel& panel) {
    const auto [begin, end] = panel.grid()->visibleRows();
    if (end <= begin) return false;
    for (int row = begin; row < end; ++row)
        if (!panel.items()[static_cast<std::size_t>(row)]->thumbnailBig) return false;
    return true;
}

zt::DataState folderState(zt::GalleryItems items, zt::FolderItemRef folder) {
    return zt::DataState(std::make_shared<const zt::FoldersData>(),
                         std::make_shared<const zt::GalleryData>(std::move(items)),
                         std::make_shared<const zt::GlobalImagesData>(false, zt::MetadataDetector(), zt::GalleryItemSet{}),
                         std::make_shared<const zt::ActiveData>(std::move(folder)),
                         std::make_shared<const zt::PlacesData>(), std::make_shared<const zt::PeopleData>(),
                         zt::SettingsData::defaults());
}

// (c) beside its floor: a bare libjpeg decode of every file at the scale the
// thumbnails are made from, on a plain pool of one thread per core, in as many
// turns as (c) took.
zt::bench::Times bareDecodes(const std::vector<fs::path>& files, int side, unsigned cores, std::size_t turns) {
    zt::bench::Times times;
    for (std::size_t turn = 0; turn < turns; ++turn) {
        std::atomic<std::size_t> next{0};
        const auto start = SteadyClock::now();
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < cores; ++t)
            pool.emplace_back([&] {
                for (std::size_t i = next.fetch_add(1); i < files.size(); i = next.fetch_add(1))
                    zt::bench::bareJpegDecode(files[i], side);
            });
        for (auto& t : pool) t.join();
        times.add(seconds(start));
    }
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const unsigned cores = zt::usableCores();
    fs::path folder;
    fs::path scratch = fs::temp_directory_path() / ("zt-bench-gallery-" + std::to_string(::getpid()));
    if (argc > 2) {
        folder = argv[2];
    } else {
        folder = scratch / "photos";
        std::printf("making %d files in %s ...\n", count, folder.c_str());
        if (!makeFolder(folder, count)) {
            std::fprintf(stderr, "could not make the folder (convert and exiftool are needed)\n");
            return 2;
        }
    }

    auto mainQueue = std::make_shared<zt::bench::QtMainQueue>();
    zt::GalleryItemServices services;
    services.mainQueue = mainQueue;
    zt::configureGalleryItems(services);

    // (a) listing, panel start and the first screen.
    const auto start = SteadyClock::now();
    zt::GalleryItems items;
    auto folderItem = std::make_shared<zt::FolderItem>();
    folderItem->path = folder.string();
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".jpg" || ext == ".jpeg" || ext == ".JPG") items.push_back(zt::GalleryItem::make(entry.path(), folderItem));
    }
    std::sort(items.begin(), items.end(), zt::GalleryItemLess{});
    const double listed = seconds(start);
    zt::DataStoreCore store([](const zt::DataAction&, const zt::DataState& s) { return s; },
                            folderState(items, folderItem));
    zt::Variable<zt::InterfaceStatelessAction> stateless{zt::InterfaceStatelessAction::initial};
    zt::ui::PanelEnvironment env;
    env.perform = [](const zt::UserAction&) {};
    env.trackEvent = [](const std::string&) {};
    env.dataStore = &store;
    env.statelessActions = &stateless;
    env.mainQueue = mainQueue.get();
    auto* panel = new zt::ui::GalleryPanel(env);
    panel->resize(1600, 1000);
    panel->show();
    double firstScreen = 0, indicators = 0;
    if (!waitFor(
            [&] {
                if (firstScreen == 0 && screenDone(*panel)) firstScreen = seconds(start);
                if (indicators == 0 && !panel->isRefreshing()) indicators = seconds(start);
                return firstScreen > 0 && indicators > 0;
            },
            600)) {
        std::fprintf(stderr, "the first screen or the indicators did not finish in time\n");
        return 2;
    }
    const auto [firstBegin, firstEnd] = panel->grid()->visibleRows();
    const int side = panel->items()[0]->thumbnailBig->width;
    std::size_t unknown = 0;
    for (const auto& item : items)
        if (!item->metadataDetectors) ++unknown;

    // (d) the whole folder scrolled end to end, page by page.
    const auto scrollStart = SteadyClock::now();
    QScrollBar* bar = panel->grid()->verticalScrollBar();
    const int page = std::max(1, panel->grid()->viewport()->height());
    for (int value = 0;; value += page) {
        bar->setValue(std::min(value, bar->maximum()));
        if (!waitFor([&] { return screenDone(*panel); }, 120)) {
            std::fprintf(stderr, "a page did not fill in time\n");
            return 2;
        }
        if (value >= bar->maximum()) break;
    }
    const double scrolled = seconds(scrollStart);
    const long peak = zt::bench::peakResidentKiB();
    const std::size_t pixmaps = panel->model()->pixmapCount();

    std::vector<fs::path> firstFiles;
    for (int row = firstBegin; row < firstEnd; ++row) firstFiles.push_back(panel->items()[static_cast<std::size_t>(row)]->imageUrl);
    std::vector<fs::path> allFiles;
    for (const auto& item : items) allFiles.push_back(item->imageUrl);
    fs::create_directories(scratch / "out");
    const zt::bench::Split vips{{"vipsthumbnail", "--vips-concurrency=1", "-s",
                                 std::to_string(side) + "x" + std::to_string(side), "-m", "centre", "-o",
                                 (scratch / "out" / "%s.jpg").string()},
                                cores,
                                std::max<std::size_t>(1, (allFiles.size() + 2 * cores - 1) / (2 * cores)),
                                "",
                                {}};
    zt::bench::Split vipsFirst = vips;
    vipsFirst.chunkFiles = std::max<std::size_t>(1, (firstFiles.size() + cores - 1) / cores);

    // (c) every file's thumbnail through the gallery's own path (the items'
    // requests on their queue, results stored on the main thread), then the
    // reference, in turns: on a shared machine a burst of other work falls on
    // one turn, not on one side.
    zt::bench::Times wholeFolder, vipsAll;
    std::string vipsFailure;
    for (int turn = 0; turn < kTurns && vipsFailure.empty(); ++turn) {
        for (const auto& item : items) {
            item->thumbnailBigOperation.reset();
            item->thumbnailBig.reset();
        }
        std::size_t made = 0;
        const auto allStart = SteadyClock::now();
        for (const auto& item : items) item->requestThumbnailBig([&made](const zt::ImageRef&) { ++made; });
        if (!waitFor([&] { return made == items.size(); }, 600)) {
            std::fprintf(stderr, "only %zu of %zu thumbnails were made\n", made, items.size());
            return 2;
        }
        wholeFolder.add(seconds(allStart));
        const auto reference = zt::bench::runSplit(vips, allFiles);  // the files are in the page cache for both
        if (reference.seconds) vipsAll.add(*reference.seconds);
        else vipsFailure = reference.error;
    }
    // The same decodes on a plain pool of one thread per core, no gallery around them.
    std::atomic<std::size_t> next{0};
    const auto poolStart = SteadyClock::now();
    {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < cores; ++t)
            pool.emplace_back([&] {
                zt::VipsThumbnailRenderer renderer;
                for (std::size_t i = next.fetch_add(1); i < items.size(); i = next.fetch_add(1))
                    renderer.squareThumbnail(items[i]->imageUrl, side);
            });
        for (auto& t : pool) t.join();
    }
    const double plainPool = seconds(poolStart);

    const zt::bench::Times bareAll = bareDecodes(allFiles, side, cores, wholeFolder.all.size());

    // The other references, measured after ours.
    const auto firstReference = bestOf(kTurns, vipsFirst, firstFiles);
    const zt::bench::Split exif{{"exiftool", "-fast2", "-j", "-q"}, kIndicatorThreads, 0, "-@", scratch / "args"};
    const auto exifReference = bestOf(2, exif, allFiles);
    auto failedText = [](const zt::bench::SplitResult& r) { return "failed: " + r.error; };

    std::printf("gallery over %zu files (%d x %d thumbnails, %u cores; the machine may be shared with other work)\n",
                items.size(), side, side, cores);
    std::printf("(a) first screen (%d cells): ours %s s (listing %s s), vipsthumbnail on %u processes %s\n",
                firstEnd - firstBegin, fmt(firstScreen).c_str(), fmt(listed).c_str(), cores,
                firstReference.seconds ? (fmt(*firstReference.seconds) + " s (best of " + std::to_string(kTurns) + ")").c_str()
                                       : failedText(firstReference).c_str());
    std::printf("(b) all indicators: ours %s s (%zu left unknown), exiftool -fast2 -j on %u processes %s\n",
                fmt(indicators).c_str(), unknown, kIndicatorThreads,
                exifReference.seconds ? (fmt(*exifReference.seconds) + " s (best of 2)").c_str()
                                      : failedText(exifReference).c_str());
    std::printf("(c) every thumbnail through the gallery's queue (%d at a time): ours %s; vipsthumbnail on %u "
                "processes %s; a plain pool of the same decodes %s s\n",
                zt::galleryItemThumbnailQueue().maxConcurrent(), wholeFolder.text().c_str(), cores,
                vipsFailure.empty() ? vipsAll.text().c_str() : ("failed: " + vipsFailure).c_str(),
                fmt(plainPool).c_str());
    std::printf("(c) the same files' bare libjpeg decodes at the same scale on %u threads: %s\n", cores,
                bareAll.text().c_str());
    std::printf("(d) scrolling the whole folder page by page took %s s; peak resident %ld MiB, %zu pixmaps held "
                "at the end\n",
                fmt(scrolled).c_str(), peak / 1024, pixmaps);
    zt::bench::Goals goals;
    const std::string firstGoal = "(a) first screen ours / vipsthumbnail split";
    if (firstReference.seconds) goals.atMost(firstGoal, firstScreen / *firstReference.seconds, 1.5);
    else goals.failed(firstGoal, firstReference.error);
    const std::string exifGoal = "(b) exiftool on " + std::to_string(kIndicatorThreads) + " processes / ours";
    if (exifReference.seconds) goals.atLeast(exifGoal, *exifReference.seconds / indicators, 20);
    else goals.failed(exifGoal, exifReference.error);
    const std::string allGoal = "(c) whole folder ours / vipsthumbnail split";
    if (vipsFailure.empty()) goals.ratioAtMost(allGoal, wholeFolder, vipsAll, 1.2);
    else goals.failed(allGoal, vipsFailure);
    goals.ratioAtMost("(c) whole folder ours / bare libjpeg decode", wholeFolder, bareAll, 1.6);
    goals.atMost("(d) peak resident after scrolling, MiB", static_cast<double>(peak) / 1024, 400, 0);
    delete panel;
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return goals.finish();
}
