// The gazetteer's look-ups against the fastest plain scan of the same data,
// side by side in one run over the same random queries, in alternating turns
// (best and median of each):
//  - load: opening the index file, and the memory it then holds;
//  - reverse (the place a map pin is in): the spatial index against a scan of
//    precomputed unit vectors, one dot product per place, that weighs only
//    the places within reach; the scan built as the program ships and at its
//    best on this machine (-march=native), the goal judged against the latter;
//  - forward (a place by typed name): the name index against a scan of every
//    name with the same ranking.
// Prints the time per query, the ratios, whether both gave the same answers,
// and per goal whether it holds; the exit status tells the same (see
// bench/common/Goals.h).
// Usage: bench_gazetteer [queries] [pin spread in degrees around a place]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench/common/Goals.h"
#include "bench/common/ProcessStatus.h"
#include "bench/gazetteer/UnitVectorScan.h"
#include "platform/base/Numbers.h"
#include "platform/gazetteer/Gazetteer.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Body>
double secondsFor(Body&& body) {
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using zt::bench::fixed;
using zt::bench::Times;

std::string perQuery(const Times& times, std::size_t queries) {
    return fixed(times.best() * 1e6 / static_cast<double>(queries), 3) + " us/query (median " +
           fixed(times.median() * 1e6 / static_cast<double>(queries), 3) + ")";
}

// Resident memory of this process in MiB.
double residentMiB() { return static_cast<double>(zt::bench::residentKiB()) / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
    std::size_t queries = 10000;
    if (argc > 1) {
        if (auto n = zt::numbers::parseInt(argv[1]); n && *n > 0) queries = static_cast<std::size_t>(*n);
    }
    const double residentBefore = residentMiB();
    std::shared_ptr<const zt::Gazetteer> gazetteer;
    const double loadSeconds = secondsFor([&] { gazetteer = zt::Gazetteer::open(zt::Gazetteer::defaultIndexPath()); });
    if (!gazetteer || gazetteer->size() == 0) {
        std::printf("no gazetteer index at %s\n", zt::Gazetteer::defaultIndexPath().c_str());
        return 2;
    }
    const double residentLoaded = residentMiB();
    const std::size_t places = gazetteer->size();
    std::printf("gazetteer: %zu places (%zu for reverse look-ups)\n", places, gazetteer->reverseCount());
    std::printf("load     %s s, resident after load +%s MiB\n", fixed(loadSeconds, 4).c_str(),
                fixed(residentLoaded - residentBefore, 1).c_str());
    zt::bench::Goals goals;
    goals.atMost("load seconds", loadSeconds, 0.3, 4);

    std::mt19937 random(20190704);
    std::uniform_int_distribution<std::size_t> anyPlace(0, places - 1);

    // Map pins: near a random place (most pins are dropped on land), or anywhere.
    double spread = 0.2;
    if (argc > 2) {
        if (auto d = zt::numbers::parseDouble(argv[2]); d && *d > 0) spread = *d;
    }
    std::printf("pins: three in four within %s degrees of a place, one in four anywhere\n", fixed(spread, 2).c_str());
    std::uniform_real_distribution<double> jitter(-spread, spread), anyLatitude(-90.0, 90.0), anyLongitude(-180.0, 180.0);
    std::vector<std::pair<double, double>> pins;
    for (std::size_t i = 0; i < queries; ++i) {
        if (i % 4 == 3) {
            pins.emplace_back(anyLatitude(random), anyLongitude(random));
        } else {
            const auto c = gazetteer->city(anyPlace(random));
            pins.emplace_back(std::clamp(c.latitude + jitter(random), -90.0, 90.0), c.longitude + jitter(random));
        }
    }
    const auto shipped = zt::bench::makeShippedScan(*gazetteer);
    const auto native = zt::bench::makeNativeScan(*gazetteer);
    std::vector<std::optional<std::size_t>> byIndex(queries), byShipped(queries), byNative(queries);
    // The machine is shared: the three run in turn, five times.
    Times reverseIndexed, reverseShipped, reverseNative;
    for (int round = 0; round < 5; ++round) {
        reverseIndexed.add(secondsFor([&] {
            for (std::size_t i = 0; i < queries; ++i) byIndex[i] = gazetteer->nearest(pins[i].first, pins[i].second);
        }));
        reverseShipped.add(secondsFor([&] {
            for (std::size_t i = 0; i < queries; ++i) byShipped[i] = shipped->nearest(pins[i].first, pins[i].second);
        }));
        reverseNative.add(secondsFor([&] {
            for (std::size_t i = 0; i < queries; ++i) byNative[i] = native->nearest(pins[i].first, pins[i].second);
        }));
    }
    std::size_t agree = 0;
    for (std::size_t i = 0; i < queries; ++i) agree += byIndex[i] == byShipped[i] && byIndex[i] == byNative[i];
    std::printf("reverse  %zu queries: index %s; scan as shipped %s; scan -march=native %s; answers agree %zu/%zu\n",
                queries, perQuery(reverseIndexed, queries).c_str(), perQuery(reverseShipped, queries).c_str(),
                perQuery(reverseNative, queries).c_str(), agree, queries);
    std::printf("         scan as shipped / index = %s (median %s)\n",
                fixed(reverseShipped.best() / reverseIndexed.best(), 1).c_str(),
                fixed(reverseShipped.median() / reverseIndexed.median(), 1).c_str());
    // Both sides look up the pin's country in the border shapes first, a cost
    // the index cannot shrink: 50 times the scan at its best.
    goals.speedUpAtLeast("reverse: scan at its best (-march=native) / index", reverseIndexed, reverseNative, 50);
    if (agree != queries) goals.failed("reverse answers", std::to_string(queries - agree) + " answers differ");

    // Typed names: as written, lower case, with a country or division after a
    // comma, only the first word, or a name that is no place.
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < queries; ++i) {
        const auto c = gazetteer->city(anyPlace(random));
        switch (i % 5) {
            case 0: texts.push_back(c.name); break;
            case 1: texts.push_back(zt::foldForSearch(c.name)); break;
            case 2: texts.push_back(c.name + ", " + c.country); break;
            case 3: texts.push_back(c.name.substr(0, c.name.find(' ')) + ", " + c.state); break;
            default: texts.push_back("Nowhere " + std::to_string(i)); break;
        }
    }
    std::vector<std::vector<std::size_t>> foundByIndex(queries), foundByScan(queries);
    const std::size_t scanned = std::min<std::size_t>(queries, 1000);  // the scan is slow: a sample
    // Times per query, in turns.
    Times forwardIndexed, forwardScanned;
    for (int round = 0; round < 5; ++round) {
        forwardIndexed.add(secondsFor([&] {
            for (std::size_t i = 0; i < queries; ++i) foundByIndex[i] = gazetteer->search(texts[i]);
        }) / static_cast<double>(queries));
        forwardScanned.add(secondsFor([&] {
            for (std::size_t i = 0; i < scanned; ++i) foundByScan[i] = gazetteer->searchByScan(texts[i]);
        }) / static_cast<double>(scanned));
    }
    agree = 0;
    for (std::size_t i = 0; i < scanned; ++i) agree += foundByIndex[i] == foundByScan[i];
    std::printf("forward  %zu queries: index %s; scan %s (timed on %zu of the queries); answers agree %zu/%zu\n", queries,
                perQuery(forwardIndexed, 1).c_str(), perQuery(forwardScanned, 1).c_str(), scanned, agree, scanned);
    goals.speedUpAtLeast("forward: scan / index", forwardIndexed, forwardScanned, 20);
    if (agree != scanned) goals.failed("forward answers", std::to_string(scanned - agree) + " answers differ");

    const double residentEnd = residentMiB();
    std::printf("memory   resident after every look-up +%s MiB over the start\n",
                fixed(residentEnd - residentBefore, 1).c_str());
    goals.atMost("resident MiB over the start after every look-up", residentEnd - residentBefore, 60, 1);
    return goals.finish();
}
