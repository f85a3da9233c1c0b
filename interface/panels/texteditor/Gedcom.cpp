/*
 * Reads a GEDCOM file's bytes in pieces and keeps the text after "1 NAME " at the start of each
 * line, checking as it goes that the bytes are UTF-8. Utf8Check tracks how many continuation bytes
 * are still due and the range the next one must fall in. NameScanner holds back the first three
 * bytes so it can drop a byte-order mark, then passes each byte to the check and to a per-line
 * matcher. gedcomNames scans bytes already in memory, while readGedcomNames reads the file in 1
 * MiB chunks within the size bound. finish must follow the last feed, because it flushes a short
 * head and the last unterminated line.
 */
#include "interface/panels/texteditor/Gedcom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include <cerrno>
#include <vector>

#include "tagging/places/ListFiles.h"

namespace zt::ui {

namespace {

// Whether bytes fed piece by piece are UTF-8, as Qt's decoder judges it
// (no overlong forms, no surrogates, nothing past U+10FFFF).
class Utf8Check {
public:
    // A lead byte sets the count and the range for its first continuation byte only. For example,
    // 0xE0 requires A0..BF next, which shuts out overlong three-byte forms, and 0xED caps the next
    // byte at 0x9F, which shuts out surrogates.
    bool feed(unsigned char b) {
        if (need_ == 0) {
            if (b < 0x80) return true;
            lo_ = 0x80, hi_ = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) need_ = 1;
            else if (b == 0xE0) need_ = 2, lo_ = 0xA0;
            else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) need_ = 2;
            else if (b == 0xED) need_ = 2, hi_ = 0x9F;
            else if (b == 0xF0) need_ = 3, lo_ = 0x90;
            else if (b >= 0xF1 && b <= 0xF3) need_ = 3;
            else if (b == 0xF4) need_ = 3, hi_ = 0x8F;
            else return false;
            return true;
        }
        if (b < lo_ || b > hi_) return false;
        // Bytes after the first continuation byte may take any value from 80 to BF.
        lo_ = 0x80, hi_ = 0xBF;
        --need_;
        return true;
    }
    // False when the input stopped partway through a multi-byte sequence.
    bool complete() const { return need_ == 0; }

private:
    int need_ = 0;
    unsigned char lo_ = 0x80, hi_ = 0xBF;
};

// Takes the bytes of a file in pieces and keeps only the names; a line is
// held only while it can still be a name within the bound.
class NameScanner {
public:
    // False once the bytes are not UTF-8: the rest need not be read.
    bool feed(std::string_view bytes) {
        for (const char c : bytes) {
            if (!step(static_cast<unsigned char>(c))) return false;
        }
        return true;
    }
    // Flushes the last line, which has no line feed after it, so its name is kept.
    bool finish() {
        // Fewer than three bytes in all: they were never looked at.
        if (!started_) {
            started_ = true;
            for (const char c : head_)
                if (!take(static_cast<unsigned char>(c))) return false;
        }
        if (!utf8_.complete()) return false;
        endLine(0);
        return true;
    }
    std::string names;
    std::size_t skipped = 0;
    bool overflow = false;  // more names than a list file holds

private:
    bool step(unsigned char b) {
        if (started_) return take(b);
        // A byte-order mark at the very start is no part of the first line.
        head_ += static_cast<char>(b);
        if (head_.size() < 3) return true;
        started_ = true;
        // The mark's bytes still go through the check, which leaves it with no bytes pending.
        if (head_ == "\xEF\xBB\xBF") {
            for (const char c : head_) utf8_.feed(static_cast<unsigned char>(c));
            return true;
        }
        for (const char c : head_)
            if (!take(static_cast<unsigned char>(c))) return false;
        return true;
    }

    bool take(unsigned char b) {
        if (!utf8_.feed(b)) return false;
        // The two bytes before this one identify multi-byte separators: U+0085 is C2 85 and U+2028
        // is E2 80 A8. By the time the final byte arrives, their lead bytes have already entered
        // line_.
        const unsigned char before = prev_, beforeThat = prev2_;
        prev2_ = prev_;
        prev_ = b;
        if (b == '\n' || b == '\v' || b == '\f' || b == '\r') return endLine(0);
        if (b == 0x85 && before == 0xC2) return endLine(1);                                   // U+0085
        if ((b == 0xA8 || b == 0xA9) && before == 0x80 && beforeThat == 0xE2) return endLine(2);  // U+2028, U+2029
        static constexpr std::string_view marker = "1 NAME ";
        switch (phase_) {
        case Phase::marker:
            // The marker is compared from the line's first byte, so "1 NAME " found later in a
            // line does not count.
            if (static_cast<char>(b) != marker[matched_]) {
                phase_ = Phase::other;
            } else if (++matched_ == marker.size()) {
                phase_ = Phase::name;
            }
            break;
        // The +2 leaves room for a separator's lead bytes. A name of exactly 1024 bytes followed
        // by U+2028 grows to 1026 bytes, and endLine strips it back to 1024, so the name is kept.
        case Phase::name:
            // The lead bytes of a line separator are dropped at its end.
            if (line_.size() < kMaxGedcomNameBytes + 2) line_ += static_cast<char>(b);
            else tooLong_ = true;
            break;
        case Phase::other:
            break;
        }
        return true;
    }

    bool endLine(std::size_t separatorLead) {
        if (phase_ == Phase::name) {
            if (!tooLong_) line_.resize(line_.size() - std::min(separatorLead, line_.size()));
            // A 1025-byte name is counted in skipped and left out.
            if (tooLong_ || line_.size() > kMaxGedcomNameBytes) {
                ++skipped;
            } else if (!overflow) {
                QString name = QString::fromUtf8(line_.data(), static_cast<qsizetype>(line_.size()));
                name.remove(QChar('/'));
                // count_ counts only the names kept, so line feeds go between names and none
                // follows the last.
                if (count_++ > 0) names += '\n';
                names += name.trimmed().toStdString();
                // Once set, later names are dropped, but the name that crossed the bound stays in
                // names.
                overflow = names.size() > kMaxListFileBytes;
            }
        }
        // Every line end resets the matcher for the next line.
        phase_ = Phase::marker;
        matched_ = 0;
        line_.clear();
        tooLong_ = false;
        return true;
    }

    enum class Phase { marker, name, other };
    Phase phase_ = Phase::marker;
    std::size_t matched_ = 0;
    std::string line_;
    bool tooLong_ = false;
    std::size_t count_ = 0;
    Utf8Check utf8_;
    unsigned char prev_ = 0, prev2_ = 0;
    std::string head_;
    bool started_ = false;
};

}  // namespace

std::optional<std::string> gedcomNames(std::string_view bytes, std::size_t* skipped) {
    NameScanner scanner;
    // Either false means the bytes are not UTF-8, and skipped is then left as it was.
    if (!scanner.feed(bytes) || !scanner.finish()) return std::nullopt;
    if (skipped) *skipped = scanner.skipped;
    return std::move(scanner.names);
}

GedcomImport readGedcomNames(const std::filesystem::path& path) {
    GedcomImport result;
    const std::string prefix = "GEDCOM: the file " + path.string();
    const auto fail = [&](const std::string& why) {
        result.failure = prefix + why;
        return result;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) return fail(" could not be read");
    // fstat on the open descriptor looks at the same file that is read, and anything but a regular
    // file is refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(" could not be read");
    }
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxGedcomFileBytes) {
        ::close(fd);
        // Shifting right by 20 turns bytes into MiB, so 64 MiB gives 64.
        return fail(" was not imported: it is larger than " + std::to_string(kMaxGedcomFileBytes >> 20) + " MiB");
    }
    NameScanner scanner;
    std::vector<char> buffer(1 << 20);
    std::uintmax_t total = 0;
    bool utf8 = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return fail(" could not be read");
        }
        if (n == 0) break;
        total += static_cast<std::uintmax_t>(n);
        // A file that grows while it is read is held to the same bound.
        if (total > kMaxGedcomFileBytes) {
            ::close(fd);
            return fail(" was not imported: it is larger than " + std::to_string(kMaxGedcomFileBytes >> 20) + " MiB");
        }
        if (!(utf8 = scanner.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n))))) break;
        // Reading stops once the names exceed what a list file holds.
        if (scanner.overflow) break;
    }
    ::close(fd);
    // finish runs even after an overflow stop, and an unfinished trailing sequence also counts as
    // not UTF-8.
    if (!utf8 || !scanner.finish()) return fail(" is not UTF-8 text");
    if (scanner.overflow)
        return fail(" was not imported: its names come to more than " + std::to_string(kMaxListFileBytes >> 20) +
                    " MiB");
    result.skipped = scanner.skipped;
    result.names = std::move(scanner.names);
    return result;
}

}  // namespace zt::ui
