#pragma once
// Watches a list of paths and hands each batch of file events to one
// callback on the main queue. Idle until watch() is called with paths set;
// new paths while watching restart the stream on them with the same callback.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folders/watcher/FileEvent.h"
#include "platform/base/MainQueue.h"

namespace zt {

class InotifyEventStream;
struct InotifyEvent;

class SwiftFSWatcher {
public:
    using Callback = std::function<void(const std::vector<FileEvent>& events)>;

    explicit SwiftFSWatcher(MainQueue& mainQueue);
    ~SwiftFSWatcher();
    SwiftFSWatcher(const SwiftFSWatcher&) = delete;
    SwiftFSWatcher& operator=(const SwiftFSWatcher&) = delete;

    // Starts watching `watchingPaths` with `callback`. Does nothing (and the
    // callback is not kept) without paths or while already watching.
    void watch(Callback callback);

    // While watching, stops the stream and starts again on the new paths.
    // When idle, only stores them (unless the system refused the last start:
    // then it tries again).
    void setWatchingPaths(std::optional<std::vector<std::string>> paths);
    const std::optional<std::vector<std::string>>& watchingPaths() const { return watchingPaths_; }

    bool isWatching() const { return stream_ != nullptr; }

    // One batch, in delivery order, to the callback in one call.
    void handleEvents(const std::vector<InotifyEvent>& batch);

private:
    void startStream();

    MainQueue& mainQueue_;
    std::unique_ptr<InotifyEventStream> stream_;
    Callback onChangeCallback_;
    std::optional<std::vector<std::string>> watchingPaths_;
    bool retryOnNewPaths_ = false;
};

}  // namespace zt
