#pragma once
// What every benchmark prints at its end: per goal the goal, the figure and
// whether it holds (✓ or ✗), and for a run that failed that it failed, with no
// figure. The exit status tells the same: 0 when every goal holds, 1 when one
// does not, 2 when a run failed (nothing can be said of its goals).
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Numbers.h"

namespace zt::bench {

inline std::string fixed(double value, int decimals = 3) { return zt::numbers::formatFixed(value, decimals); }

// The times of one contender over turns taken alternately with the others.
struct Times {
    std::vector<double> all;
    void add(double seconds) { all.push_back(seconds); }
    bool empty() const { return all.empty(); }
    double best() const { return all.empty() ? 0 : *std::min_element(all.begin(), all.end()); }
    double median() const {
        if (all.empty()) return 0;
        std::vector<double> sorted = all;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    // "best 1.234 s, median 1.300 s"
    std::string text(int decimals = 3, double scale = 1, const char* unit = "s") const {
        return "best " + fixed(best() * scale, decimals) + " " + unit + ", median " + fixed(median() * scale, decimals) +
               " " + unit;
    }
};

class Goals {
public:
    // figure <= limit holds.
    void atMost(const std::string& goal, double figure, double limit, int decimals = 2, const std::string& note = "") {
        add(goal + " <= " + fixed(limit, limitDecimals(limit)), figure, figure <= limit, decimals, note);
    }
    // figure >= limit holds.
    void atLeast(const std::string& goal, double figure, double limit, int decimals = 1, const std::string& note = "") {
        add(goal + " >= " + fixed(limit, limitDecimals(limit)), figure, figure >= limit, decimals, note);
    }
    // A ratio of two sets of turns, ours over the reference: judged on the best
    // turn of each, the ratio of the medians beside it.
    void ratioAtMost(const std::string& goal, const Times& ours, const Times& reference, double limit) {
        atMost(goal, ours.best() / reference.best(), limit, 2,
               "median " + fixed(ours.median() / reference.median(), 2));
    }
    // The reference over ours (a speed-up).
    void speedUpAtLeast(const std::string& goal, const Times& ours, const Times& reference, double limit) {
        atLeast(goal, reference.best() / ours.best(), limit, 1,
                "median " + fixed(reference.median() / ours.median(), 1));
    }
    // A run that failed: said so, no figure for the goal.
    void failed(const std::string& goal, const std::string& why) {
        lines_.push_back("  ✗ " + goal + ": not measured, a run failed (" + why + ")");
        runFailed_ = true;
    }
    void print() const {
        std::printf("goals:\n");
        for (const auto& line : lines_) std::printf("%s\n", line.c_str());
        std::printf("%s\n", runFailed_ ? "result: a run failed"
                            : unmet_   ? "result: a goal does not hold"
                                       : "result: every goal holds");
    }
    int exitCode() const { return runFailed_ ? 2 : unmet_ ? 1 : 0; }
    // Prints, then gives the exit status.
    int finish() const {
        print();
        std::fflush(stdout);
        return exitCode();
    }

private:
    static int limitDecimals(double limit) {
        if (limit == static_cast<long>(limit)) return 0;
        return limit * 10 == static_cast<long>(limit * 10) ? 1 : 2;
    }
    void add(const std::string& goal, double figure, bool holds, int decimals, const std::string& note) {
        lines_.push_back(std::string("  ") + (holds ? "✓ " : "✗ ") + goal + ": " + fixed(figure, decimals) +
                         (note.empty() ? "" : " (" + note + ")"));
        unmet_ = unmet_ || !holds;
    }

    std::vector<std::string> lines_;
    bool unmet_ = false;
    bool runFailed_ = false;
};

}  // namespace zt::bench
