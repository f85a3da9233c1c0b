#pragma once
// The few file operations the writer needs. None of them ever replaces an
// existing file: a backup copy or a move onto a taken name fails with EEXIST.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace zt {

class FileOperations {
public:
    virtual ~FileOperations() = default;

    // Copies a regular file to `to`, which must not exist yet, keeping its
    // permissions and access/modification times. On failure nothing is left
    // at `to`.
    virtual std::error_code copyFile(const std::filesystem::path& from, const std::filesystem::path& to);

    // Moves a file to `to` without ever replacing what is there. Within one
    // file system this is one atomic rename; across file systems the file is
    // copied to a temporary name in the target folder, flushed, linked to its
    // name (again without replacing) and only then removed from `from`. On
    // failure `from` is untouched and nothing new is left at `to`.
    virtual std::error_code moveItem(const std::filesystem::path& from, const std::filesystem::path& to);

    // Something exists at the path and it is not a folder.
    virtual bool isExistingFile(const std::filesystem::path& path);

protected:
    // The atomic same-file-system step: EXDEV when `from` and `to` lie on
    // different file systems, EEXIST when `to` is taken.
    virtual std::error_code renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

private:
    std::error_code moveAcrossDevices(const std::filesystem::path& from, const std::filesystem::path& to);
};

// Why moving `from` to `to` would break a link, none when it would not (or
// `from` is no link): a symbolic link with a relative target moves only
// within its folder, and a link never moves to another file system, where the
// move would leave a copy instead of the link.
std::optional<std::string> linkMoveProblem(const std::filesystem::path& from, const std::filesystem::path& to);

// The process-wide instance used when none is injected.
FileOperations& defaultFileOperations();

}  // namespace zt
