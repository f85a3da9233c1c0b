#pragma once
// File-level events under a list of paths, from inotify, delivered in batches
// on the main queue. A path need not exist yet: the nearest existing folder
// above it is watched, and the watch moves down as folders appear (and back
// up when they go). A path that is a folder is watched with everything below
// it. Only events about a watched path or something under it are delivered.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/MainQueue.h"

namespace zt {

struct InotifyEvent {
    std::string path;     // the file or folder the event is about
    std::uint32_t flags;  // the inotify mask (IN_CREATE, IN_MOVED_TO, IN_ISDIR, ...)
    std::uint64_t id;     // increases with every event of the process
};

class InotifyEventStream {
public:
    using Callback = std::function<void(const std::vector<InotifyEvent>& batch)>;

    // Starts watching at once; events from before this call are not reported.
    // None, with the reason in `error`, when the system refuses an inotify
    // instance. Paths are native bytes; relative ones are taken from the
    // current folder.
    static std::unique_ptr<InotifyEventStream> start(const std::vector<std::string>& paths, MainQueue& mainQueue,
                                                     Callback callback, std::string* error = nullptr);

    // Releases the watches and the descriptor; no batch is delivered after
    // this returns (call it on the main thread). Also done by the destructor.
    void stop();
    ~InotifyEventStream();

    InotifyEventStream(const InotifyEventStream&) = delete;
    InotifyEventStream& operator=(const InotifyEventStream&) = delete;

    struct Impl;

private:
    explicit InotifyEventStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace zt
