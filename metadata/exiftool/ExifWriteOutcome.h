#pragma once
// What exiftool did to a file, read from its answer to one write command: the
// summary counts on standard output and the lines on standard error. A warning
// does not make a write fail; an "Error:" line or no file updated does.
#include <string>
#include <string_view>
#include <vector>

namespace zt {

struct ExifWriteOutcome {
    int updated = 0;    // "N image files updated" (or created)
    int unchanged = 0;  // "N image files unchanged": the values were there already
    int failed = 0;     // "N files weren't updated due to errors"
    std::vector<std::string> errors;    // the "Error:" lines
    std::vector<std::string> warnings;  // every other line of standard error

    bool written() const { return errors.empty() && failed == 0 && updated + unchanged > 0; }
    // Why the file was not written, for the user: the first error, else the
    // first other line, else a plain sentence.
    std::string failureReason() const;
};

ExifWriteOutcome parseWriteOutcome(std::string_view out, std::string_view err);

}  // namespace zt
