// Gazetteer look-ups against a plain scan of every city, side by side in one
// run over the same random queries: reverse (nearest city to a map pin) and
// forward (city by typed name). Prints the time per query and the ratio.
#include <chrono>
#include <cstdio>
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

void report(const char* what, std::size_t queries, double indexed, double scanned, double target, std::size_t agree) {
    const double ratio = scanned / indexed;
    std::printf("%-8s %zu queries  index %s us/query  scan %s us/query  ratio %s (target >= %s)  %s  answers agree: %zu/%zu\n",
                what, queries, zt::numbers::formatFixed(indexed * 1e6 / static_cast<double>(queries), 3).c_str(),
                zt::numbers::formatFixed(scanned * 1e6 / static_cast<double>(queries), 3).c_str(),
                zt::numbers::formatFixed(ratio, 1).c_str(), zt::numbers::formatFixed(target, 0).c_str(),
                ratio >= target ? "MET" : "NOT MET", agree, queries);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t queries = 10000;
    if (argc > 1) {
        if (auto n = zt::numbers::parseInt(argv[1]); n && *n > 0) queries = static_cast<std::size_t>(*n);
    }
    auto gazetteer = zt::Gazetteer::shared();
    const std::size_t cities = gazetteer->size();
    std::printf("gazetteer: %zu cities\n", cities);
    if (cities == 0) return 1;

    std::mt19937 random(20190704);
    std::uniform_int_distribution<std::size_t> anyCity(0, cities - 1);

    // Map pins: near a random city (most pins are dropped on land), or anywhere.
    std::uniform_real_distribution<double> jitter(-1.0, 1.0), anyLatitude(-90.0, 90.0), anyLongitude(-180.0, 180.0);
    std::vector<std::pair<double, double>> pins;
    for (std::size_t i = 0; i < queries; ++i) {
        if (i % 4 == 3) {
            pins.emplace_back(anyLatitude(random), anyLongitude(random));
        } else {
            const auto& c = gazetteer->city(anyCity(random));
            pins.emplace_back(c.latitude + jitter(random), c.longitude + jitter(random));
        }
    }
    std::vector<std::optional<std::size_t>> byIndex(queries), byScan(queries);
    const double reverseIndexed = secondsFor([&] {
        for (std::size_t i = 0; i < queries; ++i) byIndex[i] = gazetteer->nearest(pins[i].first, pins[i].second);
    });
    const double reverseScanned = secondsFor([&] {
        for (std::size_t i = 0; i < queries; ++i) byScan[i] = gazetteer->nearestByScan(pins[i].first, pins[i].second);
    });
    std::size_t agree = 0;
    for (std::size_t i = 0; i < queries; ++i) agree += byIndex[i] == byScan[i];
    report("reverse", queries, reverseIndexed, reverseScanned, 100.0, agree);

    // Typed names: as written, lower case, with a country or state after a
    // comma, only the first word, or a name that is no city.
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < queries; ++i) {
        const auto& c = gazetteer->city(anyCity(random));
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
    const double forwardScanned = secondsFor([&] {
        for (std::size_t i = 0; i < queries; ++i) foundByScan[i] = gazetteer->searchByScan(texts[i]);
    });
    agree = 0;
    for (std::size_t i = 0; i < queries; ++i) agree += foundByIndex[i] == foundByScan[i];
    report("forward", queries, forwardIndexed, forwardScanned, 20.0, agree);
    return 0;
}
