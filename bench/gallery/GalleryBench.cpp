// The gallery panel offscreen over a folder of small JPEGs it makes, each
// figure side by side with the strongest reference a user has, measured in the
// same run:
//   (a) time to the first screen of thumbnails, the program's listing and the
//       panel's start included, vs vipsthumbnail making the same first-screen
//       images on one process per core (--vips-concurrency=1) (goal: at most
//       1.5 times); beside it the listing alone vs a plain walk of the folder
//       and a sort of the names, in alternating turns (goal: at most 1.3 times);
//   (b) the indicator refresh, from the moment the panel starts it to the end
//       of its last read (clocked on the reading threads, not at the event
//       loop's wake-ups), vs "exiftool -fast2 -j" over the same files on as
//       many processes as the refresh has threads, its file lists in argument
//       files (goal: at least 20 times faster);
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
//   zt_bench_gallery [--distinct=D] [--quick] [N=10000] [folder]
//
// Without a folder, four 640 x 480 JPEGs (no metadata; a date; a date,
// keywords and a description; a GPS position and a city) are made with
// convert and exiftool, each with an EXIF thumbnail, and linked N times. With
// --distinct=D, D different pictures are made instead, with the same four
// kinds of metadata in turn and no EXIF thumbnail (as a picture exported by an
// editor has none), and linked N times. --quick measures (a) and (d) only, the
// figures that grow with the folder (scripts/bench runs it at 20,000 and
// 50,000 files).
#include <QApplication>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AppLogic/Actions/Visit.h"
#include "AppLogic/Data/DataReducer.h"
#include "bench/common/BareJpegDecode.h"
#include "bench/common/Goals.h"
#include "bench/common/ProcessStatus.h"
#include "bench/common/RunProgram.h"
#include "bench/gallery/QtMainQueue.h"
#include "folders/tree/FolderItem.h"
#include "interface/panels/gallery/GalleryModel.h"
#include "interface/panels/gallery/GalleryPanel.h"
#include "interface/panels/gallery/GalleryView.h"
#include "metadata/engine/MetadataUpdater.h"
#include "platform/base/Cores.h"
#include "platform/base/Numbers.h"
#include "platform/vips/VipsThumbnailRenderer.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using zt::bench::run;

namespace {

// Turns of (c), ours then the reference each time.
constexpr int kTurns = 3;
// Turns of the listing and its reference: short, and easily disturbed.
constexpr int kListingTurns = 7;
// Threads of the indicator refresh.
constexpr unsigned kIndicatorThreads = 4;

double seconds(SteadyClock::time_point since) {
    return std::chrono::duration<double>(SteadyClock::now() - since).count();
}
std::string fmt(double value, int decimals = 3) { return zt::bench::fixed(value, decimals); }

bool makeFolder(const fs::path& folder, int count, int distinct) {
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
    const bool withThumbnails = distinct == 0;
    const std::size_t pictures = withThumbnails ? tags.size() : static_cast<std::size_t>(distinct);
    std::vector<std::vector<std::string>> byTags(tags.size());  // exiftool once per kind
    for (std::size_t v = 0; v < pictures; ++v) {
        const fs::path source = folder / ("source" + std::to_string(v) + ".jpg");
        if (!run({"convert", "-seed", std::to_string(v + 1), "-size", "640x480", "plasma:fractal", "-quality", "85",
                  source.string()}))
            return false;
        sources.push_back(source);
        byTags[v % tags.size()].push_back(source.string());
    }
    for (std::size_t kind = 0; kind < tags.size(); ++kind) {
        if (byTags[kind].empty()) continue;
        if (withThumbnails &&
            !run({"convert", byTags[kind].front(), "-resize", "160x120", "-quality", "80", thumb.string()}))
            return false;
        std::vector<std::string> argv = {"exiftool", "-q", "-overwrite_original", "-Make=Camera"};
        if (withThumbnails) argv.push_back("-ThumbnailImage<=" + thumb.string());
        argv.insert(argv.end(), tags[kind].begin(), tags[kind].end());
        argv.insert(argv.end(), byTags[kind].begin(), byTags[kind].end());
        if (!run(argv)) return false;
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

// The reference of the listing: the folder's entries and a sort of their names.
std::size_t walkAndSort(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names.size();
}

// The program's listing of a folder sorted by name: its files and their items.
zt::GalleryItems listFolder(const zt::FolderItemRef& folder) {
    const auto extensions = zt::SettingsData::defaults()->imageFile->availableExtensions;
    return zt::DataReducer::makeGalleryItems(zt::listImageFiles(folder->url(), false, extensions), folder);
}

// The indicator reads as the refresh makes them, clocked on its threads.
struct RefreshClock {
    std::atomic<std::size_t> reads{0};
    std::atomic<SteadyClock::rep> lastEnd{0};
    void ended() {
        const auto now = SteadyClock::now().time_since_epoch().count();
        auto seen = lastEnd.load();
        while (seen < now && !lastEnd.compare_exchange_weak(seen, now)) {
        }
        ++reads;
    }
    double secondsSince(SteadyClock::time_point start) const {
        return std::chrono::duration<double>(SteadyClock::time_point(SteadyClock::duration(lastEnd.load())) - start)
            .count();
    }
};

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
    int distinct = 0;
    bool quick = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--distinct=", 11) == 0) distinct = std::max(1, std::atoi(argv[i] + 11));
        else if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        else positional.push_back(argv[i]);
    }
    const int count = !positional.empty() ? std::max(1, std::atoi(positional[0].c_str())) : 10000;
    const unsigned cores = zt::usableCores();
    fs::path folder;
    fs::path scratch = fs::temp_directory_path() / ("zt-bench-gallery-" + std::to_string(::getpid()));
    if (positional.size() > 1) {
        folder = positional[1];
    } else {
        folder = scratch / "photos";
        std::printf("making %d files of %s in %s ...\n", count,
                    distinct ? (std::to_string(distinct) + " distinct pictures").c_str() : "4 pictures", folder.c_str());
        if (!makeFolder(folder, count, distinct)) {
            std::fprintf(stderr, "could not make the folder (convert and exiftool are needed)\n");
            return 2;
        }
    }

    // As the program does on its start, before any worker runs: starting
    // libvips sets an environment variable.
    zt::initializeVips();
    auto mainQueue = std::make_shared<zt::bench::QtMainQueue>();
    zt::GalleryItemServices services;
    services.mainQueue = mainQueue;
    zt::configureGalleryItems(services);

    // (a) listing, panel start and the first screen.
    auto folderItem = std::make_shared<zt::FolderItem>();
    folderItem->path = folder.string();
    folderItem->sorting = static_cast<std::int64_t>(zt::FolderSort::none);
    const auto start = SteadyClock::now();
    zt::GalleryItems items = listFolder(folderItem);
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
    auto refreshClock = std::make_shared<RefreshClock>();
    zt::ui::GalleryPanel::Options options;
    options.detectorReader = [refreshClock](const fs::path& file) {
        auto descriptions = zt::readDetectorDescriptions(file);
        refreshClock->ended();
        return descriptions;
    };
    // The panel starts the refresh on the state it is made with.
    const auto refreshStart = SteadyClock::now();
    auto* panel = new zt::ui::GalleryPanel(env, options);
    panel->resize(1600, 1000);
    panel->show();
    const double panelMade = seconds(refreshStart);
    double firstScreen = 0;
    if (!waitFor(
            [&] {
                if (firstScreen == 0 && screenDone(*panel)) firstScreen = seconds(start);
                return firstScreen > 0 && !panel->isRefreshing();
            },
            600)) {
        std::fprintf(stderr, "the first screen or the indicators did not finish in time\n");
        return 2;
    }
    const double indicators = refreshClock->secondsSince(refreshStart);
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

    // The listing again, in turns with its reference, the folder's entries in
    // the kernel's cache for both.
    zt::bench::Times listing, walk;
    for (int turn = 0; turn < kListingTurns; ++turn) {
        auto listStart = SteadyClock::now();
        std::size_t listedCount = 0;
        {
            const zt::GalleryItems again = listFolder(folderItem);
            listing.add(seconds(listStart));
            listedCount = again.size();
        }  // the items die outside the time
        listStart = SteadyClock::now();
        const std::size_t walked = walkAndSort(folder);
        walk.add(seconds(listStart));
        if (listedCount != items.size() || walked < listedCount) {
            std::fprintf(stderr, "the folder changed while it was listed\n");
            return 2;
        }
    }

    // (c) every file's thumbnail through the gallery's own path (the items'
    // requests on their queue, results stored on the main thread), then the
    // reference, in turns: on a shared machine a burst of other work falls on
    // one turn, not on one side.
    zt::bench::Times wholeFolder, vipsAll;
    std::string vipsFailure;
    for (int turn = 0; turn < (quick ? 0 : kTurns) && vipsFailure.empty(); ++turn) {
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
    std::atomic<std::size_t> next{quick ? items.size() : 0};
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
    const auto exifReference = quick ? zt::bench::SplitResult{} : bestOf(2, exif, allFiles);
    auto failedText = [](const zt::bench::SplitResult& r) { return "failed: " + r.error; };

    std::printf("gallery over %zu files (%d x %d thumbnails, %u cores; the machine may be shared with other work)\n",
                items.size(), side, side, cores);
    std::printf("(a) first screen (%d cells): ours %s s (listing %s s, panel made and shown %s s), vipsthumbnail on %u "
                "processes %s\n",
                firstEnd - firstBegin, fmt(firstScreen).c_str(), fmt(listed).c_str(), fmt(panelMade).c_str(), cores,
                firstReference.seconds ? (fmt(*firstReference.seconds) + " s (best of " + std::to_string(kTurns) + ")").c_str()
                                       : failedText(firstReference).c_str());
    std::printf("    listing again: ours %s; a plain walk and sort of the names %s\n", listing.text(4).c_str(),
                walk.text(4).c_str());
    std::printf("(b) the indicator refresh: ours %s s from its start (%zu reads, %zu left unknown)%s\n",
                fmt(indicators).c_str(), refreshClock->reads.load(), unknown,
                quick ? ""
                      : (", exiftool -fast2 -j on " + std::to_string(kIndicatorThreads) + " processes " +
                         (exifReference.seconds ? fmt(*exifReference.seconds) + " s (best of 2)"
                                                : failedText(exifReference)))
                            .c_str());
    if (!quick)
        std::printf("(c) every thumbnail through the gallery's queue (%d at a time): ours %s; vipsthumbnail on %u "
                    "processes %s; a plain pool of the same decodes %s s\n",
                    zt::galleryItemThumbnailQueue().maxConcurrent(), wholeFolder.text().c_str(), cores,
                    vipsFailure.empty() ? vipsAll.text().c_str() : ("failed: " + vipsFailure).c_str(),
                    fmt(plainPool).c_str());
    if (!quick)
        std::printf("(c) the same files' bare libjpeg decodes at the same scale on %u threads: %s\n", cores,
                    bareAll.text().c_str());
    std::printf("(d) scrolling the whole folder page by page took %s s; peak resident %ld MiB, %zu pixmaps held "
                "at the end\n",
                fmt(scrolled).c_str(), peak / 1024, pixmaps);
    zt::bench::Goals goals;
    const std::string firstGoal = "(a) first screen ours / vipsthumbnail split";
    if (firstReference.seconds) goals.atMost(firstGoal, firstScreen / *firstReference.seconds, 1.5);
    else goals.failed(firstGoal, firstReference.error);
    goals.ratioAtMost("(a) listing ours / a walk and sort", listing, walk, 1.3);
    if (!quick) {
        const std::string exifGoal = "(b) exiftool on " + std::to_string(kIndicatorThreads) + " processes / ours";
        if (exifReference.seconds) goals.atLeast(exifGoal, *exifReference.seconds / indicators, 20);
        else goals.failed(exifGoal, exifReference.error);
        const std::string allGoal = "(c) whole folder ours / vipsthumbnail split";
        if (vipsFailure.empty()) goals.ratioAtMost(allGoal, wholeFolder, vipsAll, 1.2);
        else goals.failed(allGoal, vipsFailure);
        goals.ratioAtMost("(c) whole folder ours / bare libjpeg decode", wholeFolder, bareAll, 1.6);
    }
    goals.atMost("(d) peak resident after scrolling, MiB", static_cast<double>(peak) / 1024, 350, 0);
    delete panel;
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return goals.finish();
}
