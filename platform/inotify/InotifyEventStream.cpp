/*
 * Watches a set of paths, each a file or folder that may not exist yet, with one inotify instance,
 * and hands matching changes to a main queue in batches. Each target gets a watch on its nearest
 * existing ancestor folder and, when the target is a folder, a watch on every folder in its tree.
 * Events become full paths and are kept only when they lie at or under a target. A reader thread
 * polls the inotify descriptor and an eventfd, which stop writes to end it. When folders appear or
 * vanish, or the event queue overflows, reconcile redoes the watches.
 */
#include "platform/inotify/InotifyEventStream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace zt {

namespace fs = std::filesystem;

namespace {

// IN_ONLYDIR makes a watch fail on anything but a folder; the SELF flags tell handle when a
// watched folder itself is removed or moved.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Ids rise across every stream in the process, starting at 1, synthetic events included.
std::uint64_t nextEventId() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// Makes paths comparable: absolute, lexically normalized without resolving links, trailing slashes
// cut but "/" kept. With working folder /home, "a/b/../c/" becomes "/home/a/c".
std::string normalized(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec) absolute = fs::path(path);
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Adds a slash only when one is missing, so "/" and "x" give "/x".
std::string join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// stat follows links, so a link to a folder counts as a folder.
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `path` is `target` or lies below it (whole components).
bool isAtOrUnder(const std::string& path, const std::string& target) {
    // With target "/a/b", "/a/b/c" matches and "/a/bc" does not, because the character after the
    // prefix must be a slash. A target of "/" ends in a slash and covers everything.
    if (path.size() < target.size() || path.compare(0, target.size(), target) != 0) return false;
    if (path.size() == target.size()) return true;
    return target.back() == '/' || path[target.size()] == '/';
}

}  // namespace

struct InotifyEventStream::Impl {
    // What the main thread needs to hand batches over; batches queued before
    // stop() are dropped once `alive` is false.
    struct Delivery {
        std::atomic<bool> alive{true};
        Callback callback;
    };

    int fd = -1;
    int wakeFd = -1;
    std::vector<std::string> targets;
    MainQueue* queue = nullptr;
    std::shared_ptr<Delivery> delivery;
    std::thread reader;
    // Lets stop run once; both the stream's and the Impl's destructors call it.
    bool stopped = false;

    // Owned by the reader thread once it runs.
    std::unordered_map<int, std::string> folderOfWatch;
    // Kept as exact inverses of each other.
    std::map<std::string, int> watchOfFolder;

    ~Impl() { stop(); }

    bool matches(const std::string& path) const {
        for (const auto& target : targets)
            if (isAtOrUnder(path, target)) return true;
        return false;
    }

    // The folders that must be watched now: for each target, the nearest
    // existing folder above it, and the target's own tree when it is a folder.
    std::vector<std::string> wantedFolders() const {
        // Example: for target /data/in/new.txt, with /data existing but not /data/in, the walk
        // passes / and /data and then stops, so /data is watched. Creating in later raises an
        // IN_ISDIR event, and the reconcile that follows adds /data/in.
        std::set<std::string> seen;
        std::vector<std::string> wanted;
        auto want = [&](const std::string& folder) {
            if (seen.insert(folder).second) wanted.push_back(folder);
        };
        for (const auto& target : targets) {
            fs::path parent = fs::path(target).parent_path();
            std::string anchor;
            fs::path partial;
            for (const auto& part : parent) {
                partial /= part;
                if (!isFolder(partial.string())) break;
                anchor = partial.string();
            }
            // For the target "/", the parent is "/" itself, so it is skipped here and added as a
            // folder below.
            if (!anchor.empty() && target != "/") want(anchor);
            if (!isFolder(target)) continue;
            want(target);
            std::error_code ec;
            // The whole tree is rescanned on each call. Unreadable folders are skipped, an error
            // ends the scan quietly, and linked folders are neither entered nor watched.
            fs::recursive_directory_iterator it(target, fs::directory_options::skip_permission_denied, ec), end;
            for (; !ec && it != end; it.increment(ec)) {
                if (it->is_directory(ec) && !it->is_symlink(ec)) want(normalized(it->path().string()));
            }
        }
        return wanted;
    }

    // Brings the watches in line with the folders that exist now. Folders
    // watched for the first time after the start are listed, so that what
    // appeared in them before their watch existed is still reported.
    // Returns false when the system refuses a watch for lack of resources.
    bool reconcile(bool reportExisting, std::vector<InotifyEvent>& batch) {
        const std::vector<std::string> wanted = wantedFolders();
        const std::set<std::string> wantedSet(wanted.begin(), wanted.end());
        // Watches that are no longer wanted are removed before new ones are added.
        for (auto it = watchOfFolder.begin(); it != watchOfFolder.end();) {
            if (wantedSet.count(it->first) == 0) {
                ::inotify_rm_watch(fd, it->second);
                folderOfWatch.erase(it->second);
                it = watchOfFolder.erase(it);
            } else {
                ++it;
            }
        }
        bool refused = false;
        for (const auto& folder : wanted) {
            if (watchOfFolder.count(folder)) continue;
            int wd = ::inotify_add_watch(fd, folder.c_str(), kWatchMask);
            if (wd < 0) {
                // Other failures, such as a folder removed since the scan, are skipped and retried
                // at the next reconcile.
                if (errno == ENOSPC || errno == ENOMEM) refused = true;
                continue;
            }
            // The same folder under another name shares the watch; keep one name.
            if (auto old = folderOfWatch.find(wd); old != folderOfWatch.end()) watchOfFolder.erase(old->second);
            folderOfWatch[wd] = folder;
            watchOfFolder[folder] = wd;
            if (!reportExisting) continue;
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                std::string path = join(folder, it->path().filename().string());
                if (!matches(path)) continue;
                // Entries are reported as IN_CREATE, plus IN_ISDIR for folders.
                std::uint32_t flags = IN_CREATE | (it->is_directory(ec) ? IN_ISDIR : 0u);
                batch.push_back({std::move(path), flags, nextEventId()});
            }
        }
        return !refused;
    }

    void readLoop() {
        // Aligned for inotify_event; each read returns as many whole events as fit.
        alignas(struct inotify_event) char buffer[64 * 1024];
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Any activity on the eventfd ends the loop, and so does a poll error other than
            // EINTR.
            if (fds[1].revents != 0) return;
            if ((fds[0].revents & POLLIN) == 0) continue;
            ssize_t length = ::read(fd, buffer, sizeof buffer);
            if (length < 0) {
                // The descriptor is non-blocking, so EAGAIN only means poll again.
                if (errno == EINTR || errno == EAGAIN) continue;
                return;
            }
            handle(buffer, static_cast<std::size_t>(length));
        }
    }

    void handle(const char* buffer, std::size_t length) {
        std::vector<InotifyEvent> batch;
        bool layoutChanged = false;
        // Each record is a fixed header followed by len bytes of name, so offset skips both; the
        // loop stops when no full header remains.
        for (std::size_t offset = 0; offset + sizeof(inotify_event) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += sizeof(inotify_event) + event->len;

            // An overflow event names no folder, so each target is reported with the overflow bit
            // and the watches are rebuilt.
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: every target may have changed.
                for (const auto& target : targets) batch.push_back({target, event->mask, nextEventId()});
                layoutChanged = true;
                continue;
            }
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                // Reported by the folder above as a deletion or a move.
                if (event->mask & IN_IGNORED) {
                    // The kernel dropped this watch, so its entries go; a wd already removed by
                    // reconcile is simply not found.
                    if (auto it = folderOfWatch.find(event->wd); it != folderOfWatch.end()) {
                        watchOfFolder.erase(it->second);
                        folderOfWatch.erase(it);
                    }
                }
                layoutChanged = true;
                continue;
            }
            auto folder = folderOfWatch.find(event->wd);
            if (folder == folderOfWatch.end()) continue;
            // An empty name means the event is about the watched folder itself.
            std::string path = event->len > 0 ? join(folder->second, event->name) : folder->second;
            if (event->mask & IN_ISDIR) layoutChanged = true;
            if (matches(path)) batch.push_back({std::move(path), event->mask, nextEventId()});
        }
        // Runs once after all events, reporting what already sits in newly watched folders; a
        // resource refusal here goes unreported.
        if (layoutChanged) reconcile(true, batch);
        if (batch.empty()) return;
        // The batch carries a copy of the shared delivery and checks alive when it runs, so it is
        // dropped if stop came first.
        queue->post([delivery = delivery, batch = std::move(batch)] {
            if (delivery->alive.load() && delivery->callback) delivery->callback(batch);
        });
    }

    void stop() {
        if (stopped) return;
        stopped = true;
        // alive turns false first, so batches posted but not yet run are dropped.
        if (delivery) delivery->alive.store(false);
        if (reader.joinable()) {
            std::uint64_t one = 1;
            // Wakes the reader out of poll; the join completes before the descriptors are closed.
            ssize_t written = ::write(wakeFd, &one, sizeof one);
            (void)written;
            reader.join();
        }
        if (fd >= 0) ::close(fd);
        if (wakeFd >= 0) ::close(wakeFd);
        fd = wakeFd = -1;
        folderOfWatch.clear();
        watchOfFolder.clear();
    }
};

InotifyEventStream::InotifyEventStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

InotifyEventStream::~InotifyEventStream() { stop(); }

void InotifyEventStream::stop() {
    if (impl_) impl_->stop();
}

std::unique_ptr<InotifyEventStream> InotifyEventStream::start(const std::vector<std::string>& paths,
                                                             MainQueue& mainQueue, Callback callback,
                                                             std::string* error) {
    // Sets error to the text plus the system message for code and returns no stream; destroying
    // the Impl closes any descriptor already opened.
    auto refuse = [&](const char* what, int code) -> std::unique_ptr<InotifyEventStream> {
        if (error) *error = std::string(what) + ": " + std::error_code(code, std::generic_category()).message();
        return nullptr;
    };
    auto impl = std::make_unique<Impl>();
    impl->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl->fd < 0) return refuse("cannot start watching files", errno);
    impl->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->wakeFd < 0) return refuse("cannot start watching files", errno);
    impl->queue = &mainQueue;
    impl->delivery = std::make_shared<Impl::Delivery>();
    impl->delivery->callback = std::move(callback);
    // Empty paths are skipped; the rest are normalized so they compare with the joined paths of
    // events.
    for (const auto& path : paths)
        if (!path.empty()) impl->targets.push_back(normalized(path));

    std::vector<InotifyEvent> none;
    // Runs on this thread before the reader exists and reports nothing already present; a refusal
    // is reported as ENOSPC even when ENOMEM caused it.
    if (!impl->reconcile(false, none)) return refuse("cannot watch files", ENOSPC);

    // The thread reaches the Impl through a raw pointer; ~Impl calls stop, which joins the thread
    // before the members are destroyed.
    Impl* raw = impl.get();
    try {
        impl->reader = std::thread([raw] { raw->readLoop(); });
    } catch (const std::system_error& e) {
        return refuse("cannot start watching files", e.code().value());
    }
    return std::unique_ptr<InotifyEventStream>(new InotifyEventStream(std::move(impl)));
}

}  // namespace zt
