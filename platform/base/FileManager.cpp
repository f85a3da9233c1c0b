/*
 * File helpers on std::filesystem and POSIX calls: making a folder on demand, replacing a file's
 * contents in one step, reading a whole file, and testing by components whether a path lies in a
 * folder. The atomic write creates a uniquely named temporary next to the target, writes and
 * fsyncs it, then renames it over the target, removing the temporary on any failure. Filesystem
 * failures come back as an error code, an empty optional or one printed line rather than an
 * exception.
 */
#include "platform/base/FileManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/base/PrintLine.h"

namespace zt {

namespace fs = std::filesystem;

void createDirectoryIfNeeded(const std::optional<fs::path>& folder) {
    if (!folder || folder->empty()) return;
    std::error_code ec;
    // The error_code overload doesn't throw; any error here just falls through to the create
    // attempt.
    if (fs::is_directory(*folder, ec)) return;
    fs::create_directories(*folder, ec);
    if (ec) printLine("failed create a backup directory error: " + ec.message());
}

std::error_code writeFileAtomically(const fs::path& path, std::string_view contents) {
    fs::path folder = path.parent_path();
    // A bare file name has an empty parent, which would put the temporary at the filesystem root.
    if (folder.empty()) folder = ".";
    // One generator per thread, so concurrent writers need no lock to draw names.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // Dot-prefixed and in the target's own folder, so the rename below stays within one
        // filesystem.
        temp = folder / ("." + path.filename().string() + ".tmp" + std::to_string(random() % 1000000000ULL));
        // O_EXCL fails if the name exists, so a temporary made by another writer is never opened
        // or overwritten.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only a name clash is retried; any other open error is returned at once.
        if (fd < 0 && errno != EEXIST) return {errno, std::generic_category()};
    }
    // All 16 random names were taken.
    if (fd < 0) return std::make_error_code(std::errc::file_exists);
    const char* p = contents.data();
    std::size_t left = contents.size();
    // write may store fewer bytes than asked, so it repeats from where it stopped until all are
    // written.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::error_code ec(errno, std::generic_category());
            ::close(fd);
            ::unlink(temp.c_str());
            return ec;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Closed whatever fsync says, so a failed flush leaks no descriptor.
    int flushError = ::fsync(fd) == 0 ? 0 : errno;
    int closeError = ::close(fd) == 0 ? 0 : errno;
    // fsync's error takes precedence when both fail.
    if (flushError != 0 || closeError != 0) {
        std::error_code ec(flushError != 0 ? flushError : closeError, std::generic_category());
        ::unlink(temp.c_str());
        return ec;
    }
    // On POSIX, rename replaces an existing target in one step, so a reader sees either the old or
    // the new contents.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        std::error_code ec(errno, std::generic_category());
        ::unlink(temp.c_str());
        return ec;
    }
    return {};
}

std::optional<std::string> readFile(const fs::path& path) {
    std::error_code ec;
    // A directory is refused up front rather than opened as a stream.
    if (fs::is_directory(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    // Only bad() counts as failure: an empty file leaves an empty string, not none.
    if (in.bad()) return std::nullopt;
    return out.str();
}

bool isPathInside(const fs::path& path, const fs::path& folder) {
    // Normalising first turns /A/./B/../B into /A/B, so the component walk compares like with
    // like.
    fs::path p = path.lexically_normal();
    fs::path f = folder.lexically_normal();
    // A trailing separator leaves an empty last element; drop it.
    auto strip = [](fs::path x) {
        auto s = x.native();
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return fs::path(s);
    };
    p = strip(p);
    f = strip(f);
    auto pi = p.begin();
    // Every folder component must match the path's in order. Example: /A/B/c against /A/B matches
    // A and B; /A/BC fails at BC != B.
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

}  // namespace zt
