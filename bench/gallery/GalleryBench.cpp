// The gallery panel offscreen over a folder of small JPEGs it makes, each
// figure side by side with a reference measured in the same run:
//   (a) time to the first screen of thumbnails, listing and panel start
//       included, vs vipsthumbnail making the same first-screen images on all
//       cores (goal: at most 1.5 times);
//   (b) time to all indicators vs "exiftool -fast2 -j" over the same files,
//       on all cores and as one process (goal: at least 20 times faster);
//   (c) thumbnails of the whole folder through the gallery's own path (the
//       items' requests on their queue) vs vipsthumbnail over every file on
//       all cores, in turns, best turn of each (goal: at most 1.2 times);
//   (d) peak memory after scrolling the whole folder end to end, page by page
//       (goal: under 400 MB).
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
#include "bench/common/RunProgram.h"
#include "bench/gallery/QtMainQueue.h"
#include "folders/tree/FolderItem.h"
#include "interface/panels/gallery/GalleryModel.h"
#include "interface/panels/gallery/GalleryPanel.h"
#include "interface/panels/gallery/GalleryView.h"
#include "platform/base/Numbers.h"
#include "platform/vips/VipsThumbnailRenderer.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using zt::bench::run;

namespace {

// Turns of (c), ours then the reference each time.
constexpr int kTurns = 3;

double seconds(SteadyClock::time_point since) {
    return std::chrono::duration<double>(SteadyClock::now() - since).count();
}
std::string fmt(double value, int decimals = 3) { return zt::numbers::formatFixed(value, decimals); }

long statusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
    return 0;
}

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

// Runs `argv` followed by the files, split over `processes` processes at once.
double runSplit(const std::vector<std::string>& argv, const std::vector<fs::path>& files, unsigned processes) {
    std::vector<std::vector<std::string>> lines(processes, argv);
    for (std::size_t i = 0; i < files.size(); ++i) lines[i % processes].push_back(files[i].string());
    const auto start = SteadyClock::now();
    std::vector<std::thread> running;
    for (auto& line : lines)
        if (line.size() > argv.size()) running.emplace_back([&line] { run(line); });
    for (auto& t : running) t.join();
    return seconds(start);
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    fs::path folder;
    fs::path scratch = fs::temp_directory_path() / ("zt-bench-gallery-" + std::to_string(::getpid()));
    if (argc > 2) {
        folder = argv[2];
    } else {
        folder = scratch / "photos";
        std::printf("making %d files in %s ...\n", count, folder.c_str());
        if (!makeFolder(folder, count)) {
            std::fprintf(stderr, "could not make the folder (convert and exiftool are needed)\n");
            return 1;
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
        return 1;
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
            return 1;
        }
        if (value >= bar->maximum()) break;
    }
    const double scrolled = seconds(scrollStart);
    const long peak = statusKiB("VmHWM:");
    const std::size_t pixmaps = panel->model()->pixmapCount();

    std::vector<fs::path> firstFiles;
    for (int row = firstBegin; row < firstEnd; ++row) firstFiles.push_back(panel->items()[static_cast<std::size_t>(row)]->imageUrl);
    std::vector<fs::path> allFiles;
    for (const auto& item : items) allFiles.push_back(item->imageUrl);
    fs::create_directories(scratch / "out");
    const std::vector<std::string> vips = {"vipsthumbnail", "-s", std::to_string(side) + "x" + std::to_string(side),
                                           "-m", "centre", "-o", (scratch / "out" / "%s.jpg").string()};

    // (c) every file's thumbnail through the gallery's own path (the items'
    // requests on their queue, results stored on the main thread), then the
    // reference, in turns: on a shared machine a burst of other work falls on
    // one turn, not on one side, and the best turn of each is compared.
    std::vector<double> wholeFolder, vipsAll;
    for (int turn = 0; turn < kTurns; ++turn) {
        for (const auto& item : items) {
            item->thumbnailBigOperation.reset();
            item->thumbnailBig.reset();
        }
        std::size_t made = 0;
        const auto allStart = SteadyClock::now();
        for (const auto& item : items) item->requestThumbnailBig([&made](const zt::ImageRef&) { ++made; });
        if (!waitFor([&] { return made == items.size(); }, 600)) {
            std::fprintf(stderr, "only %zu of %zu thumbnails were made\n", made, items.size());
            return 1;
        }
        wholeFolder.push_back(seconds(allStart));
        vipsAll.push_back(runSplit(vips, allFiles, cores));  // the files are in the page cache for both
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

    // The other references, measured after ours.
    const double vipsFirst = runSplit(vips, firstFiles, cores);
    const std::vector<std::string> exif = {"exiftool", "-fast2", "-j", "-q"};
    const double exifAll = runSplit(exif, allFiles, cores);
    const double exifOne = runSplit(exif, allFiles, 1);

    std::printf("gallery over %zu files (%d x %d thumbnails, %u cores)\n", items.size(), side, side, cores);
    std::printf("(a) first screen (%d cells): ours %s s (listing %s s), vipsthumbnail on %u cores %s s\n",
                firstEnd - firstBegin, fmt(firstScreen).c_str(), fmt(listed).c_str(), cores, fmt(vipsFirst).c_str());
    std::printf("    ratio ours / vipsthumbnail = %s (goal <= 1.5)\n", fmt(firstScreen / vipsFirst, 2).c_str());
    std::printf("(b) all indicators: ours %s s (%zu left unknown), exiftool -fast2 -j on %u cores %s s, as one process %s s\n",
                fmt(indicators).c_str(), unknown, cores, fmt(exifAll).c_str(), fmt(exifOne).c_str());
    std::printf("    exiftool / ours = %s on %u cores, %s as one process (goal >= 20)\n",
                fmt(exifAll / indicators, 1).c_str(), cores, fmt(exifOne / indicators, 1).c_str());
    std::string turns;
    for (int turn = 0; turn < kTurns; ++turn)
        turns += std::string(turn ? ", " : "") + fmt(wholeFolder[static_cast<std::size_t>(turn)]) + " / " +
                 fmt(vipsAll[static_cast<std::size_t>(turn)]);
    const double bestOurs = *std::min_element(wholeFolder.begin(), wholeFolder.end());
    const double bestVips = *std::min_element(vipsAll.begin(), vipsAll.end());
    std::printf("(c) every thumbnail through the gallery's queue: ours %s s, vipsthumbnail on %u cores %s s "
                "(best of %d turns; ours / vipsthumbnail per turn: %s s)\n",
                fmt(bestOurs).c_str(), cores, fmt(bestVips).c_str(), kTurns, turns.c_str());
    std::printf("    ratio ours / vipsthumbnail = %s (goal <= 1.2); %d at a time; a plain pool of the same decodes %s s\n",
                fmt(bestOurs / bestVips, 2).c_str(), zt::galleryItemThumbnailQueue().maxConcurrent(),
                fmt(plainPool).c_str());
    std::printf("(d) scrolling the whole folder page by page took %s s; peak resident %ld MiB, %zu pixmaps held "
                "at the end (goal < 400 MiB)\n",
                fmt(scrolled).c_str(), peak / 1024, pixmaps);
    delete panel;
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
