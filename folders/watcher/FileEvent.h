#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace zt {

// One file-system event: the path it is about, its flags (the inotify mask)
// and its identifier, which grows from event to event.
class FileEvent {
public:
    FileEvent(std::string path, std::uint32_t flag, std::uint64_t id)
        : eventPath(std::move(path)), eventFlag(flag), eventId(id) {}

    std::optional<std::string> eventPath;
    std::optional<std::uint32_t> eventFlag;
    std::optional<std::uint64_t> eventId;
};

}  // namespace zt
