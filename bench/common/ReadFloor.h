#pragma once
// The floor of every tag reader: the first 64 KiB of a file, where the
// metadata of a camera's JPEG lies, read into a buffer of the calling thread.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace zt::bench {

inline void readFirst64KiB(const char* path) {
    static thread_local std::vector<char> buffer(64 * 1024);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace zt::bench
