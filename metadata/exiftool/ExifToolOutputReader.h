#pragma once
// Non-blocking reader of one of the exiftool child's output pipes. It collects
// bytes until the ready marker of a command ("{ready" + five digits + "}" and a
// line end) and hands out the text before it as the command's response.
#include <cstddef>
#include <string_view>
#include <vector>

namespace zt {

class ExifToolOutputReader {
public:
    enum : int { kPending = 0, kEndOfFile = -1, kReadError = -2 };

    ExifToolOutputReader() = default;
    ExifToolOutputReader(int fd, int blockSize);
    ~ExifToolOutputReader();
    ExifToolOutputReader(const ExifToolOutputReader&) = delete;
    ExifToolOutputReader& operator=(const ExifToolOutputReader&) = delete;

    // Takes over `fd` (non-blocking) after a default construction.
    void attach(int fd, int blockSize);

    // Drops the previously delivered response, reads what the pipe holds and
    // looks for the marker numbered `expected`. Markers with another number are
    // stale: they and the text before them are dropped. Returns `expected` when
    // found (the response is then readable), kPending, kEndOfFile or kReadError.
    int readToReadyMarker(int expected);

    // Feeds bytes as if read from the pipe (tests of the scanner).
    int feed(std::string_view bytes, int expected);

    // The last response found (empty when none); valid until the next read.
    std::string_view response() const;
    bool atEndOfFile() const { return eof_; }
    int fd() const { return fd_; }
    void closeFd();

    // Scans data[from, size) for the marker numbered `expected`. Returns the
    // offset of the match and its length in `markerLength`, or npos. `resume`
    // receives where the next scan must start: never past the start of a
    // marker that is still incomplete. Stale markers are reported through
    // `staleEnd` (the offset just after the last one), so callers can drop them.
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    static std::size_t findMarker(std::string_view data, std::size_t from, int expected,
                                  std::size_t& markerLength, std::size_t& resume, std::size_t& staleEnd);

private:
    void dropDelivered();
    int scan(int expected);

    int fd_ = -1;
    std::size_t blockSize_ = 4096;
    std::vector<char> buffer_;
    std::size_t held_ = 0;       // bytes in buffer_
    std::size_t delivered_ = 0;  // bytes of the response (and its marker) already handed out
    std::size_t searchFrom_ = 0;
    std::size_t responseLength_ = 0;
    bool hasResponse_ = false;
    bool eof_ = false;
};

}  // namespace zt
