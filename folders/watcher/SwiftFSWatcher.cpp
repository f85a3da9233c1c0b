#include "folders/watcher/SwiftFSWatcher.h"

#include "platform/base/PrintLine.h"
#include "platform/inotify/InotifyEventStream.h"

namespace zt {

SwiftFSWatcher::SwiftFSWatcher(MainQueue& mainQueue) : mainQueue_(mainQueue) {}

SwiftFSWatcher::~SwiftFSWatcher() = default;

void SwiftFSWatcher::watch(Callback callback) {
    if (!watchingPaths_ || stream_) return;
    onChangeCallback_ = std::move(callback);
    startStream();
}

void SwiftFSWatcher::setWatchingPaths(std::optional<std::vector<std::string>> paths) {
    watchingPaths_ = std::move(paths);
    if (stream_) {
        // The old watches and descriptor go with the old stream.
        stream_.reset();
        startStream();
    } else if (retryOnNewPaths_) {
        startStream();
    }
}

void SwiftFSWatcher::startStream() {
    retryOnNewPaths_ = false;
    if (!watchingPaths_) return;
    std::string error;
    // The stream's batches are dropped once it is stopped, and it is stopped
    // before this watcher goes, so `this` is valid whenever one arrives.
    stream_ = InotifyEventStream::start(
        *watchingPaths_, mainQueue_, [this](const std::vector<InotifyEvent>& batch) { handleEvents(batch); }, &error);
    if (!stream_) {
        // Stay idle and keep going; the next paths try again.
        systemLogLine(error);
        retryOnNewPaths_ = true;
    }
}

void SwiftFSWatcher::handleEvents(const std::vector<InotifyEvent>& batch) {
    std::vector<FileEvent> events;
    events.reserve(batch.size());
    for (const auto& event : batch) events.emplace_back(event.path, event.flags, event.id);
    if (onChangeCallback_) onChangeCallback_(events);
}

}  // namespace zt
