/*
 * Copies and moves files on raw POSIX descriptors without ever replacing an existing file. A copy
 * opens the source, requires a regular file, and creates the target exclusively. It streams the
 * bytes with copy_file_range or read/write, restores mode and times, and removes the target on any
 * failure. moveItem tries one no-replace rename; only when that reports a cross-device link does
 * it copy to a hidden sibling, flush it, give it its final name without replacing, sync the folder
 * and then remove the source. linkMoveProblem separately checks whether a move would break a
 * symbolic or hard link.
 */
#include "metadata/engine/FileOperations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

namespace zt {

namespace fs = std::filesystem;

namespace {

// Must be called right after the failing call, since any later call may change errno.
std::error_code lastError() { return {errno, std::generic_category()}; }

class Fd {
public:
    // Owns one descriptor, with -1 meaning none. adopt() closes any held descriptor first.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void adopt(int fd) {
        reset();
        fd_ = fd;
    }
    // Closes silently; used on failure paths where a close error adds nothing.
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes and reports a failed close (delayed write errors show up here).
    std::error_code close() {
        int fd = fd_;
        fd_ = -1;
        // EINTR is not reported; only other close failures are.
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return lastError();
        return {};
    }

private:
    int fd_;
};

std::error_code copyContents(int in, int out) {
    bool useCopyRange = true;
    // 64 KiB on the stack, used only once copy_file_range has been given up.
    char buffer[1 << 16];
    for (;;) {
        if (useCopyRange) {
            // Null offsets make both descriptors advance their own file positions, so a switch to
            // read/write continues where copying stopped. Each call asks for at most 1 GiB, and a
            // return of 0 means the end of the source.
            ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) return {};
            if (errno == EINTR) continue;
            if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM) {
                useCopyRange = false;  // the kernel or file system cannot; plain reads follow
                continue;
            }
            return lastError();
        }
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) return {};
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        const char* p = buffer;
        // write may take fewer bytes than asked, so the loop sends the rest from where it stopped.
        while (n > 0) {
            ssize_t w = ::write(out, p, static_cast<std::size_t>(n));
            if (w < 0) {
                if (errno == EINTR) continue;
                return lastError();
            }
            p += w;
            n -= w;
        }
    }
}

// Copies an open regular file into a newly made `to` (O_EXCL); keeps mode and
// times; flushes when asked. Removes `to` again on failure.
std::error_code copyOpenFile(int in, const struct stat& st, const fs::path& to, bool flush) {
    // Created with 0600 and O_EXCL: an existing target fails with EEXIST, and the copy stays
    // private until fchmod gives it the source's mode.
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) return lastError();
    std::error_code ec = copyContents(in, out.get());
    // 07777 keeps the permission bits along with setuid, setgid and sticky, and drops the file
    // type bits.
    if (!ec && ::fchmod(out.get(), st.st_mode & 07777) != 0) ec = lastError();
    if (!ec) {
        // times[0] is the access time and times[1] the modification time, both taken from the
        // source's stat.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out.get(), times) != 0) ec = lastError();
    }
    if (!ec && flush && ::fsync(out.get()) != 0) ec = lastError();
    // close() may report a delayed write error, which counts as failure.
    if (!ec) ec = out.close();
    if (ec) {
        // Closed before unlinking so no descriptor stays open on the removed copy.
        out.reset();
        ::unlink(to.c_str());
    }
    return ec;
}

std::error_code openRegular(const fs::path& from, Fd& in, struct stat& st) {
    // open follows symbolic links, so a link is checked and copied as its target.
    in.adopt(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return lastError();
    if (::fstat(in.get(), &st) != 0) return lastError();
    // A folder reports is_a_directory; any other non-regular file, such as a FIFO or device,
    // reports invalid_argument.
    if (S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
    return {};
}

void syncFolder(const fs::path& folder) {
    // An empty parent means a relative name in the working folder. Failures are ignored, since
    // syncing only makes the new entries durable.
    Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

fs::path temporarySibling(const fs::path& to) {
    static std::atomic<unsigned long long> counter{0};
    auto stamp = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Example: for "/photos/a.jpg" in process 42 the name is "/photos/.a.jpg.move-42-<stamp>-<n>".
    // The leading dot hides it, and the counter keeps names distinct within one process even when
    // stamps are equal.
    std::string name = "." + to.filename().string() + ".move-" + std::to_string(::getpid()) + "-" +
                       std::to_string(stamp % 1000000007ULL) + "-" + std::to_string(counter.fetch_add(1));
    return to.parent_path() / name;
}

}  // namespace

std::error_code FileOperations::copyFile(const fs::path& from, const fs::path& to) {
    Fd in;
    struct stat st {};
    if (auto ec = openRegular(from, in, st)) return ec;
    // No flush here, unlike the cross-device move.
    return copyOpenFile(in.get(), st, to, false);
}

bool FileOperations::isExistingFile(const fs::path& path) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    // Any status error counts as no file, and symbolic links are followed.
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

std::error_code FileOperations::renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    int err = errno;
    // Other errors, EEXIST and EXDEV among them, go straight to the caller.
    if (err != EINVAL && err != ENOSYS) return {err, std::generic_category()};
    // File systems without the flag: a hard link cannot replace either.
    if (::link(from.c_str(), to.c_str()) != 0) return lastError();
    // If the source cannot be removed, the new link is undone so the file stays only at `from`.
    if (::unlink(from.c_str()) != 0) {
        std::error_code ec = lastError();
        ::unlink(to.c_str());
        return ec;
    }
    return {};
}

std::error_code FileOperations::moveItem(const fs::path& from, const fs::path& to) {
    std::error_code ec = renameNoReplace(from, to);
    // Only a cross-device error leads to copying; every other error, EEXIST included, is returned
    // as is.
    if (ec == std::errc::cross_device_link) return moveAcrossDevices(from, to);
    return ec;
}

std::error_code FileOperations::moveAcrossDevices(const fs::path& from, const fs::path& to) {
    // Checked first to avoid copying a file whose name is taken. The no-replace link below still
    // guards against a name taken meanwhile.
    if (isExistingFile(to)) return std::make_error_code(std::errc::file_exists);
    Fd in;
    struct stat st {};
    if (auto ec = openRegular(from, in, st)) return ec;
    fs::path temp = temporarySibling(to);
    // Flushed so the data is on disk before the name points at it.
    if (auto ec = copyOpenFile(in.get(), st, temp, true)) return ec;
    in.reset();
    // Give the copy its name without replacing anything.
    if (::link(temp.c_str(), to.c_str()) == 0) {
        ::unlink(temp.c_str());
    } else {
        // A taken name (EEXIST) fails at once. Other link failures, such as file systems without
        // hard links, try a no-replace rename instead and report its error.
        int err = errno;
        if (err == EEXIST ||
            ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            if (err != EEXIST) err = errno;
            ::unlink(temp.c_str());
            return {err, std::generic_category()};
        }
    }
    // The new name is made durable before the source is removed.
    syncFolder(to.parent_path());
    if (::unlink(from.c_str()) != 0) {
        // The source stays; so must nothing new at the target.
        std::error_code ec = lastError();
        ::unlink(to.c_str());
        return ec;
    }
    syncFolder(from.parent_path());
    return {};
}

std::optional<std::string> linkMoveProblem(const fs::path& from, const fs::path& to) {
    struct stat link {};
    // lstat does not follow the link, and an unreadable `from` is reported as no problem.
    if (::lstat(from.c_str(), &link) != 0) return std::nullopt;
    const bool symbolic = S_ISLNK(link.st_mode);
    struct stat file {};
    // A regular file with more than one name counts as hard-linked.
    const bool hardLinked = !symbolic && S_ISREG(link.st_mode) && link.st_nlink > 1;
    if (!symbolic && !hardLinked) return std::nullopt;
    if (symbolic && to.parent_path() != from.parent_path()) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(from, ec);
        if (ec || target.is_relative()) return "its relative target would not be found from the new folder";
    }
    // The nearest folder that exists tells the file system the file would go to.
    fs::path folder = to.parent_path();
    // Example: moving to "/mnt/b/new/x.jpg" with "/mnt/b/new" absent stats "/mnt/b" instead. A
    // root or empty parent that cannot be stat'ed ends the search with no problem.
    while (::stat(folder.c_str(), &file) != 0) {
        if (folder == folder.parent_path() || folder.empty()) return std::nullopt;
        folder = folder.parent_path();
    }
    // Compared with the device holding the link itself, not its target.
    if (file.st_dev != link.st_dev) return "a link cannot move to another file system without becoming a copy";
    return std::nullopt;
}

FileOperations& defaultFileOperations() {
    static FileOperations operations;
    return operations;
}

}  // namespace zt
