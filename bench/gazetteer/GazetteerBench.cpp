// The gazetteer's look-ups against the fastest plain scan of the same data,
// side by side in one run over the same random queries:
//  - load: opening the index file, and the memory it then holds;
//  - reverse (the place a map pin is in): the spatial index against a scan of
//    precomputed unit vectors, one dot product per place, that weighs only
//    the places within reach;
//  - forward (a place by typed name): the name index against a scan of every
//    name with the same ranking.
// Prints the time per query, the ratio and whether both gave the same answers.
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

std::string fixed(double value, int decimals) { return zt::numbers::formatFixed(value, decimals); }

void report(const char* what, std::size_t queries, double indexed, double scanned, double target, std::size_t agree,
            std::size_t compared) {
    const double ratio = scanned / indexed;
    std::printf("%-8s %zu queries  index %s us/query  scan %s us/query  ratio %s (target >= %s)  %s  answers agree: %zu/%zu\n",
                what, queries, fixed(indexed * 1e6 / static_cast<double>(queries), 3).c_str(),
                fixed(scanned * 1e6 / static_cast<double>(queries), 3).c_str(), fixed(ratio, 1).c_str(),
                fixed(target, 0).c_str(), ratio >= target ? "MET" : "NOT MET", agree, compared);
}

// Resident memory of this process in MiB.
double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            if (auto kb = zt::numbers::parseLeadingInt(line.substr(6 + line.substr(6).find_first_not_of(" \t")))) {
                return static_cast<double>(*kb) / 1024.0;
            }
        }
    }
    return 0.0;
}

// The reference for reverse look-ups: every place's unit vector in flat
// arrays; a block of places is looked at only when one of them lies within
// reach (a dot product per place), and those within reach are weighed with
// the look-up's own measure.
class UnitVectorScan {
public:
    static constexpr std::size_t kBlock = 32;
    explicit UnitVectorScan(const zt::Gazetteer& gazetteer) : gazetteer_(gazetteer) {
        const std::size_t n = gazetteer.reverseCount();
        const std::size_t padded = (n + kBlock - 1) / kBlock * kBlock;
        x_.assign(padded, 0.0f);
        y_.assign(padded, 0.0f);
        z_.assign(padded, -2.0f);  // padding never within reach
        for (std::size_t i = 0; i < n; ++i) {
            const auto v = gazetteer.placeVector(i);
            x_[i] = static_cast<float>(v.x);
            y_[i] = static_cast<float>(v.y);
            z_[i] = static_cast<float>(v.z);
        }
        count_ = n;
    }

    std::optional<std::size_t> nearest(double latitude, double longitude) const {
        const auto point = gazetteer_.reversePoint(latitude, longitude);
        const float qx = static_cast<float>(point.x), qy = static_cast<float>(point.y), qz = static_cast<float>(point.z);
        // cos(150 km), loosened for float rounding; the exact test is the look-up's own.
        const double angle = zt::Gazetteer::kDefaultReverseRadiusKm / 6371.0088;
        const float threshold = static_cast<float>(std::cos(angle) - 1e-5);
        double best = std::numeric_limits<double>::infinity();
        std::optional<std::size_t> found;
        for (std::size_t block = 0; block < x_.size(); block += kBlock) {
            int within = 0;
            for (std::size_t i = block; i < block + kBlock; ++i) within += (qx * x_[i] + qy * y_[i] + qz * z_[i]) >= threshold;
            if (within == 0) continue;
            for (std::size_t i = block; i < block + kBlock && i < count_; ++i) {
                if (qx * x_[i] + qy * y_[i] + qz * z_[i] < threshold) continue;
                const auto cost = gazetteer_.reverseCost(i, point);
                if (cost && (*cost < best || (*cost == best && found && i < *found))) {
                    best = *cost;
                    found = i;
                }
            }
        }
        return found;
    }

private:
    const zt::Gazetteer& gazetteer_;
    std::vector<float> x_, y_, z_;
    std::size_t count_ = 0;
};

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
        return 1;
    }
    const double residentLoaded = residentMiB();
    const std::size_t places = gazetteer->size();
    std::printf("gazetteer: %zu places (%zu for reverse look-ups)\n", places, gazetteer->reverseCount());
    std::printf("load     %s s (target < 0.3)  %s  resident after load +%s MiB\n", fixed(loadSeconds, 4).c_str(),
                loadSeconds < 0.3 ? "MET" : "NOT MET", fixed(residentLoaded - residentBefore, 1).c_str());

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
    const UnitVectorScan scan(*gazetteer);
    std::vector<std::optional<std::size_t>> byIndex(queries), byScan(queries);
    // The machine is shared: both sides run in turn, five times, and each
    // keeps its fastest round.
    double reverseIndexed = std::numeric_limits<double>::infinity(), reverseScanned = reverseIndexed;
    for (int round = 0; round < 5; ++round) {
        reverseIndexed = std::min(reverseIndexed, secondsFor([&] {
            for (std::size_t i = 0; i < queries; ++i) byIndex[i] = gazetteer->nearest(pins[i].first, pins[i].second);
        }));
        reverseScanned = std::min(reverseScanned, secondsFor([&] {
            for (std::size_t i = 0; i < queries; ++i) byScan[i] = scan.nearest(pins[i].first, pins[i].second);
        }));
    }
    std::size_t agree = 0;
    for (std::size_t i = 0; i < queries; ++i) agree += byIndex[i] == byScan[i];
    report("reverse", queries, reverseIndexed, reverseScanned, 100.0, agree, queries);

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
    const double forwardIndexed = secondsFor([&] {
        for (std::size_t i = 0; i < queries; ++i) foundByIndex[i] = gazetteer->search(texts[i]);
    });
    const std::size_t scanned = std::min<std::size_t>(queries, 1000);  // the scan is slow: a sample
    const double forwardScanned = secondsFor([&] {
        for (std::size_t i = 0; i < scanned; ++i) foundByScan[i] = gazetteer->searchByScan(texts[i]);
    });
    agree = 0;
    for (std::size_t i = 0; i < scanned; ++i) agree += foundByIndex[i] == foundByScan[i];
    const double perScan = forwardScanned / static_cast<double>(scanned);
    report("forward", queries, forwardIndexed, perScan * static_cast<double>(queries), 20.0, agree, scanned);
    std::printf("         (scan timed on %zu of the queries; agreement counted on those)\n", scanned);

    const double residentEnd = residentMiB();
    std::printf("memory   resident after every look-up +%s MiB over the start (target < 60)  %s\n",
                fixed(residentEnd - residentBefore, 1).c_str(), residentEnd - residentBefore < 60.0 ? "MET" : "NOT MET");
    return 0;
}
