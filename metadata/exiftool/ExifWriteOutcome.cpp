/*
 * Turns exiftool's answer to one write into counts and messages. forEachLine splits each stream
 * into left-trimmed, non-blank lines. Standard output lines that start with a number add that
 * number to the failed, unchanged or updated count, chosen by their wording. Standard error lines
 * become errors when they start with "Error", and warnings otherwise.
 */
#include "metadata/exiftool/ExifWriteOutcome.h"

#include <charconv>

namespace zt {

namespace {

template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Accepts both "\n" and "\r\n" line ends; dropping leading spaces lets an indented summary
        // line still start with its number.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string_view::npos) fn(line.substr(first));
    }
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

ExifWriteOutcome parseWriteOutcome(std::string_view out, std::string_view err) {
    ExifWriteOutcome outcome;
    forEachLine(out, [&outcome](std::string_view line) {
        int count = 0;
        const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), count);
        // A line with no leading number carries no count and is skipped.
        if (ec != std::errc() || end == line.data()) return;
        const std::string_view rest(end, static_cast<std::size_t>(line.data() + line.size() - end));
        // The failure wording is tested first, so a failure line that also contains "updated"
        // never counts as updated.
        if (contains(rest, "weren't updated") || contains(rest, "due to errors")) {
            outcome.failed += count;
        } else if (contains(rest, "image file") && contains(rest, "unchanged")) {
            outcome.unchanged += count;
        } else if (contains(rest, "image file") && (contains(rest, "updated") || contains(rest, "created"))) {
            outcome.updated += count;
        }
    });
    forEachLine(err, [&outcome](std::string_view line) {
        // The copy of old IPTC onto itself found none: nothing to tell.
        if (line.rfind("Warning: No writable tags set from ", 0) == 0) return;
        (line.rfind("Error", 0) == 0 ? outcome.errors : outcome.warnings).emplace_back(line);
    });
    return outcome;
}

// Errors come before warnings, so a warning-only answer with no file written still gives the user
// a concrete line.
std::string ExifWriteOutcome::failureReason() const {
    if (!errors.empty()) return errors.front();
    if (!warnings.empty()) return warnings.front();
    return "exiftool wrote no file";
}

}  // namespace zt
