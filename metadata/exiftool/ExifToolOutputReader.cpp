/*
 * Collects one pipe's output from the exiftool child in a growing buffer and finds the
 * "{readyNNNNN}" line that ends the expected command's answer. readToReadyMarker reads from the
 * descriptor, and feed takes given bytes; both append them and call scan, which asks findMarker
 * for the marker. Answers to older commands are cut off the front, and a marker split across reads
 * is searched again from its '{'. A found answer stays readable through response() until the next
 * call, whose dropDelivered first removes it together with its marker.
 */
#include "metadata/exiftool/ExifToolOutputReader.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace zt {

namespace {

constexpr std::string_view kPrefix = "{ready";
constexpr std::size_t kDigits = 5;
// Free space kept in the buffer before each read.
constexpr std::size_t kMinFree = 1025;

enum class Candidate { Valid, Incomplete, Invalid };

// Looks at the bytes from `p` (a '{'): a whole marker, the start of one that
// may still arrive, or something else.
Candidate classify(std::string_view data, std::size_t p, int& number, std::size_t& length) {
    // Incomplete is given only when the data ends inside text that matches so far, such as "{read"
    // at the very end, so the marker is checked again once more bytes arrive.
    const std::size_t avail = data.size() - p;
    std::size_t k = 0;
    for (; k < kPrefix.size(); ++k) {
        if (k >= avail) return Candidate::Incomplete;
        if (data[p + k] != kPrefix[k]) return Candidate::Invalid;
    }
    number = 0;
    for (std::size_t d = 0; d < kDigits; ++d, ++k) {
        if (k >= avail) return Candidate::Incomplete;
        const char c = data[p + k];
        if (c < '0' || c > '9') return Candidate::Invalid;
        number = number * 10 + (c - '0');
    }
    if (k >= avail) return Candidate::Incomplete;
    if (data[p + k] != '}') return Candidate::Invalid;
    ++k;
    if (k >= avail) return Candidate::Incomplete;
    // The marker line may end in "\n" or "\r\n", and its length counts through the line feed:
    // "{ready00007}\n" is 13 bytes.
    if (data[p + k] == '\n') {
        length = k + 1;
    } else if (data[p + k] == '\r') {
        ++k;
        if (k >= avail) return Candidate::Incomplete;
        if (data[p + k] != '\n') return Candidate::Invalid;
        length = k + 1;
    } else {
        return Candidate::Invalid;
    }
    // Command numbers start at 1, so "{ready00000}" is never a real marker.
    return number == 0 ? Candidate::Invalid : Candidate::Valid;
}

}  // namespace

ExifToolOutputReader::ExifToolOutputReader(int fd, int blockSize)
    : fd_(fd), blockSize_(blockSize > 0 ? static_cast<std::size_t>(blockSize) : 4096) {}

ExifToolOutputReader::~ExifToolOutputReader() { closeFd(); }

void ExifToolOutputReader::attach(int fd, int blockSize) {
    closeFd();
    fd_ = fd;
    blockSize_ = blockSize > 0 ? static_cast<std::size_t>(blockSize) : 4096;
    held_ = delivered_ = searchFrom_ = responseLength_ = 0;
    hasResponse_ = eof_ = false;
}

void ExifToolOutputReader::closeFd() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::size_t ExifToolOutputReader::findMarker(std::string_view data, std::size_t from, int expected,
                                             std::size_t& markerLength, std::size_t& resume,
                                             std::size_t& staleEnd) {
    staleEnd = npos;
    std::size_t i = from;
    while (i < data.size()) {
        const std::size_t p = data.find('{', i);
        if (p == std::string_view::npos) break;
        int number = 0;
        std::size_t length = 0;
        switch (classify(data, p, number, length)) {
        case Candidate::Incomplete:
            // The next search starts at the partial marker's '{', so it is parsed again as a
            // whole.
            resume = p;
            return npos;
        case Candidate::Invalid:
            i = p + 1;
            break;
        case Candidate::Valid:
            if (number == expected) {
                markerLength = length;
                resume = p + length;
                return p;
            }
            // An answer to an older command: not ours.
            staleEnd = p + length;
            i = staleEnd;
            break;
        }
    }
    // No marker is found and no partial one is held, so the next search can skip every byte held
    // now.
    resume = data.size();
    return npos;
}

void ExifToolOutputReader::dropDelivered() {
    if (delivered_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + delivered_, held_ - delivered_);
        held_ -= delivered_;
        searchFrom_ = searchFrom_ > delivered_ ? searchFrom_ - delivered_ : 0;
        delivered_ = 0;
    }
    hasResponse_ = false;
    responseLength_ = 0;
}

int ExifToolOutputReader::scan(int expected) {
    std::size_t markerLength = 0, resume = 0, staleEnd = npos;
    std::size_t at = findMarker(std::string_view(buffer_.data(), held_), searchFrom_, expected, markerLength,
                                resume, staleEnd);
    // Drops everything up to the end of the last stale marker and shifts the other offsets by the
    // same amount; for example, with a stale marker ending at 40 and ours at 100, ours moves to
    // 60.
    if (staleEnd != npos) {
        std::memmove(buffer_.data(), buffer_.data() + staleEnd, held_ - staleEnd);
        held_ -= staleEnd;
        resume -= staleEnd;
        if (at != npos) at -= staleEnd;
    }
    if (at == npos) {
        searchFrom_ = resume;
        return kPending;
    }
    // The answer is everything before the marker; delivered_ covers both the answer and the
    // marker, so the next call's dropDelivered removes both.
    responseLength_ = at;
    hasResponse_ = true;
    delivered_ = at + markerLength;
    searchFrom_ = delivered_;
    return expected;
}

int ExifToolOutputReader::feed(std::string_view bytes, int expected) {
    dropDelivered();
    if (buffer_.size() < held_ + bytes.size()) buffer_.resize(held_ + bytes.size());
    if (!bytes.empty()) std::memcpy(buffer_.data() + held_, bytes.data(), bytes.size());
    held_ += bytes.size();
    return scan(expected);
}

int ExifToolOutputReader::readToReadyMarker(int expected) {
    dropDelivered();
    if (fd_ < 0) return kEndOfFile;
    for (;;) {
        // At least kMinFree bytes are kept free, and the buffer grows by held_ plus one block, so
        // it roughly doubles while a long answer builds up.
        if (buffer_.size() - held_ < kMinFree) buffer_.resize(buffer_.size() + held_ + blockSize_);
        const std::size_t want = buffer_.size() - held_ - 1;
        const ssize_t n = ::read(fd_, buffer_.data() + held_, want);
        if (n > 0) {
            held_ += static_cast<std::size_t>(n);
            if (scan(expected) > 0) return expected;
            if (static_cast<std::size_t>(n) == want) continue;  // more may be waiting
            return kPending;
        }
        if (n == 0) {
            eof_ = true;
            // At end of file the held bytes get one last scan; if the expected marker is not
            // there, it will never arrive.
            return scan(expected) > 0 ? expected : kEndOfFile;
        }
        if (errno == EINTR) continue;
        // Nothing more can be read yet, so one last scan decides; kPending tells the caller to
        // poll and try again.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return scan(expected) > 0 ? expected : kPending;
        return kReadError;
    }
}

std::string_view ExifToolOutputReader::response() const {
    if (!hasResponse_) return {};
    return std::string_view(buffer_.data(), responseLength_);
}

}  // namespace zt
