#include "platform/gazetteer/Gazetteer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "platform/base/PrintLine.h"
#include "platform/gazetteer/GazetteerBorders.h"
#include "platform/gazetteer/GazetteerIndex.h"
#include "platform/plist/PlistBundle.h"

namespace zt {

namespace ix = gazetteer_index;
static_assert(Gazetteer::kDefaultReverseRadiusKm == ix::kCellReachKm);

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Squared straight-line distance through the unit sphere for a surface distance.
double squaredChordForKm(double km) {
    // The usual reach, worked out once: a sine costs as much as a look-up's walk.
    static const double usual = [] {
        const double chord = 2.0 * std::sin(Gazetteer::kDefaultReverseRadiusKm / ix::kEarthRadiusKm / 2.0);
        return chord * chord;
    }();
    if (km == Gazetteer::kDefaultReverseRadiusKm) return usual;
    const double angle = std::min(km / ix::kEarthRadiusKm, std::numbers::pi);
    const double chord = 2.0 * std::sin(angle / 2.0);
    return chord * chord;
}

bool startsWithWords(std::string_view key, std::string_view query) {
    return key.size() > query.size() && key.compare(0, query.size(), query) == 0 && key[query.size()] == ' ';
}

std::vector<std::string> foldedParts(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        std::string part = foldForSearch(text.substr(start, comma - start));
        if (!part.empty()) parts.push_back(std::move(part));
        start = comma + 1;
    }
    return parts;
}

// The file's bytes: mapped, or an aligned copy.
class Bytes {
public:
    Bytes() = default;
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes() {
        if (mapped_) munmap(const_cast<char*>(data_), size_);
    }
    void copy(std::string_view bytes) {
        copy_.assign((bytes.size() + 7) / 8, 0);
        if (!bytes.empty()) std::memcpy(copy_.data(), bytes.data(), bytes.size());
        data_ = reinterpret_cast<const char*>(copy_.data());
        size_ = bytes.size();
    }
    bool map(const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
            ::close(fd);
            return false;
        }
        void* memory = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (memory == MAP_FAILED) return false;
        data_ = static_cast<const char*>(memory);
        size_ = static_cast<std::size_t>(info.st_size);
        mapped_ = true;
        return true;
    }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Gives back the whole pages of a part of the file that was copied
    // elsewhere and is no longer read here.
    void release(const void* from, std::size_t size) const {
        if (!mapped_) return;
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const auto start = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
        const auto end = (reinterpret_cast<std::uintptr_t>(from) + size) / page * page;
        if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
    }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::vector<std::uint64_t> copy_;
};

// A copy of the reverse look-up's cells in memory of large pages where the
// system gives them: each look-up reads a few places spread over megabytes,
// and with small pages finding where each lives costs as much as reading it.
class LargePageCopy {
public:
    static constexpr std::size_t kLargePage = std::size_t{2} << 20;
    LargePageCopy() = default;
    LargePageCopy(const LargePageCopy&) = delete;
    LargePageCopy& operator=(const LargePageCopy&) = delete;
    ~LargePageCopy() {
        if (memory_) munmap(memory_, size_);
    }
    // Copies both, the second at a boundary of two lines after the first; where the
    // copy starts, or none when no memory could be had.
    const char* copy(std::string_view first, std::string_view second) {
        const std::size_t secondAt = (first.size() + 127) / 128 * 128;
        const std::size_t needed = secondAt + second.size();
        size_ = (needed + kLargePage - 1) / kLargePage * kLargePage + kLargePage;
        void* memory = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return nullptr;
        memory_ = memory;
        auto* start = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(memory) + kLargePage - 1) & ~(kLargePage - 1));
        madvise(start, size_ - kLargePage, MADV_HUGEPAGE);
        std::memcpy(start, first.data(), first.size());
        std::memcpy(start + secondAt, second.data(), second.size());
        mprotect(memory, size_, PROT_READ);
        secondAt_ = secondAt;
        return start;
    }
    std::size_t secondAt() const { return secondAt_; }

private:
    void* memory_ = nullptr;
    std::size_t size_ = 0;
    std::size_t secondAt_ = 0;
};

struct Candidate {
    std::uint32_t place;
    bool whole;
    bool own;             // the name matched is the place's own, not one of its other names
    bool spelt = false;   // one of its other names, the own name spelt another way
    bool near = false;    // near the place a later part names
};

// How far from a city a place named with it ("Camden, London") may lie.
constexpr double kCityReachKm = 40.0;

// A place found by its own name is put before one found by another name unless
// the other is this many times larger: "Cologne" is Köln, not the Italian
// village, and "Roma" is Rome, not Roma, Texas. A capital or a division seat
// found by its own name comes before every place found by another name:
// "Victoria" is the Canadian city, not Hong Kong (24 times larger), and "Dili"
// the capital of Timor-Leste, not Delhi.
constexpr double kOwnNameWeight = 50.0;
// A seat's own name spelt another way ("Hanover" for Hannover) counts for
// more than another name, less than a town's own: "Hanover" is Hannover,
// thirteen times larger than Hanover, Maryland, but "Harlem" stays Harlem,
// New York, though Haarlem is somewhat larger.
constexpr double kOwnSpellingWeight = 10.0;

}  // namespace

struct Gazetteer::Impl {
    Bytes bytes;
    LargePageCopy cellCopy;
    // The top squares no place can answer in (most of the sea), a bit each:
    // small enough to stay at hand, where the squares themselves are not.
    std::vector<std::uint64_t> emptyTop;
    ix::Header header{};
    const ix::Point* points = nullptr;
    const ix::Place* places = nullptr;
    const ix::Division* divisions = nullptr;
    const ix::Country* countries = nullptr;
    const ix::Key* keys = nullptr;
    const std::uint32_t* postings = nullptr;
    const ix::Qualifier* qualifiers = nullptr;
    const std::uint32_t* byPopulation = nullptr;
    const std::uint32_t* cells = nullptr;
    const ix::CellGroup* cellGroups = nullptr;
    const char* strings = nullptr;
    std::size_t stringBytes = 0;
    ix::BorderView borders;  // empty when the index has no country shapes
    std::vector<std::string> countryNames;  // in the gazetteer's language

    std::uint32_t placeCount() const { return header.placeCount; }
    const char* text(std::uint32_t offset) const { return strings + offset; }

    template <typename T>
    bool section(ix::Section which, std::size_t count, const T*& out) {
        const ix::SectionRange range = header.sections[which];
        if (range.offset % alignof(T) != 0 || range.offset > bytes.size() || range.size > bytes.size() - range.offset ||
            range.size != count * sizeof(T)) {
            return false;
        }
        out = reinterpret_cast<const T*>(bytes.data() + range.offset);
        return true;
    }

    template <typename T>
    bool sectionOfAnySize(ix::Section which, const T*& out, std::size_t& count) {
        const ix::SectionRange range = header.sections[which];
        if (range.size % sizeof(T) != 0) return false;
        count = static_cast<std::size_t>(range.size / sizeof(T));
        return section(which, count, out);
    }

    bool attachBorders() {
        std::size_t topEntries = 0, pointFloats = 0;
        ix::BorderView view;
        if (!sectionOfAnySize(ix::kBorderTop, view.top, topEntries) ||
            !sectionOfAnySize(ix::kBorderBlocks, view.blocks, view.blockEntries) ||
            !sectionOfAnySize(ix::kBorderLists, view.lists, view.listEntries) ||
            !sectionOfAnySize(ix::kBorderPoints, view.points, pointFloats) || pointFloats % 2 != 0) {
            return false;
        }
        if (topEntries == 0) return view.blockEntries == 0 && view.listEntries == 0 && pointFloats == 0;
        if (topEntries != ix::kBorderTopCount) return false;
        view.pointCount = pointFloats / 2;
        if (!ix::bordersValid(view, header.countryCount)) return false;
        borders = view;
        return true;
    }

    // Reads the header and checks every offset and index once, so that no
    // query can read outside the file.
    bool attach() {
        if (bytes.size() < sizeof(ix::Header)) return false;
        std::memcpy(&header, bytes.data(), sizeof header);
        if (std::memcmp(header.magic, ix::kMagic, sizeof ix::kMagic) != 0 || header.version != ix::kVersion ||
            header.byteOrder != ix::kByteOrderMark || header.reverseCount > header.placeCount ||
            header.countryCount > ix::kNoDivision || header.divisionCount >= ix::kNoDivision) {
            return false;
        }
        const char* block = nullptr;
        const ix::SectionRange stringRange = header.sections[ix::kStrings];
        if (!section(ix::kPoints, header.placeCount, points) || !section(ix::kPlaces, header.placeCount, places) ||
            !section(ix::kDivisions, header.divisionCount, divisions) ||
            !section(ix::kCountries, header.countryCount, countries) ||
            !section(ix::kKeys, std::size_t{header.keyCount} + 1, keys) ||
            !section(ix::kPostings, header.postingCount, postings) ||
            !section(ix::kQualifiers, header.qualifierCount, qualifiers) ||
            !section(ix::kByPopulation, header.placeCount, byPopulation) ||
            !section(ix::kCells, header.cellCount, cells) || !section(ix::kCellPlaces, header.cellGroupCount, cellGroups) ||
            !section(ix::kStrings, static_cast<std::size_t>(stringRange.size), block) || stringRange.size == 0 ||
            block[stringRange.size - 1] != '\0') {
            return false;
        }
        strings = block;
        stringBytes = static_cast<std::size_t>(stringRange.size);
        auto textOk = [this](std::uint32_t offset) { return offset < stringBytes; };
        for (std::uint32_t i = 0; i < header.placeCount; ++i) {
            const ix::Place& p = places[i];
            if (!textOk(p.name) || p.country >= header.countryCount || p.standing > ix::kCapital ||
                (p.division != ix::kNoDivision && p.division >= header.divisionCount) || byPopulation[i] >= header.placeCount) {
                return false;
            }
        }
        for (std::uint32_t i = 0; i < header.reverseCount; ++i) {
            if (ix::axisOf(points[i]) > 2) return false;
        }
        if (header.cellCount < ix::kTopCellCount || !cellsValid() || !attachBorders()) return false;
        findEmptyTop();
        for (std::uint32_t i = 0; i < header.divisionCount; ++i) {
            if (!textOk(divisions[i].name) || !textOk(divisions[i].code) || divisions[i].country >= header.countryCount) return false;
        }
        for (std::uint32_t i = 0; i <= header.keyCount; ++i) {
            if (!textOk(keys[i].text) || keys[i].firstPosting > header.postingCount ||
                (i > 0 && keys[i].firstPosting < keys[i - 1].firstPosting)) {
                return false;
            }
        }
        if (keys[header.keyCount].firstPosting != header.postingCount) return false;
        for (std::uint32_t i = 0; i < header.postingCount; ++i) {
            if ((postings[i] & ix::kPostingPlace) >= header.placeCount ||
                ((postings[i] & ix::kOwnName) && (postings[i] & ix::kOwnSpelling))) {
                return false;
            }
        }
        for (std::uint32_t i = 0; i < header.qualifierCount; ++i) {
            const std::uint32_t target = qualifiers[i].target;
            const bool country = (target & ix::kCountryTarget) != 0;
            if (!textOk(qualifiers[i].text) ||
                (country ? (target & ~ix::kCountryTarget) >= header.countryCount : target >= header.divisionCount)) {
                return false;
            }
        }
        return true;
    }

    // Every entry reached from the top squares leads, once, to a list of
    // places inside the file, each as it is in the points, or to entries
    // after itself within the levels a cell position has.
    bool cellsValid() const {
        for (std::uint32_t i = 0; i < header.cellGroupCount; ++i) {
            const ix::CellGroup& group = cellGroups[i];
            for (std::uint32_t lane = 0; lane < ix::kGroupLanes; ++lane) {
                const float at[3] = {group.x[lane], group.y[lane], group.z[lane]};
                const std::uint32_t index = group.packed[lane] >> ix::kCellPlaceIndexShift;
                if (group.packed[lane] == 0 && at[0] == 0 && at[1] == 0 && at[2] == 0) continue;  // no place
                if (index >= header.reverseCount) return false;
                const ix::Point& p = points[index];
                const float expected[3] = {p.x, p.y, p.z};
                if (std::memcmp(at, expected, sizeof at) != 0 ||
                    (group.packed[lane] & ix::kCellPlaceRadiusMask) != ix::radiusUnits(p)) {
                    return false;
                }
            }
        }
        auto leafValid = [this](std::uint32_t entry) {
            const std::uint32_t count = ix::leafCount(entry), first = entry & ix::kLeafFirstMask;
            const std::uint32_t groups = (count + ix::kGroupLanes - 1) / ix::kGroupLanes;
            return count == ix::kLongList || (first <= header.cellGroupCount && groups <= header.cellGroupCount - first);
        };
        // Each entry belongs to one block or node only: the check ends.
        std::vector<bool> claimed(header.cellCount, false);
        auto claim = [&claimed](std::uint32_t first, std::uint32_t size) {
            for (std::uint32_t i = first; i < first + size; ++i) {
                if (claimed[i]) return false;
                claimed[i] = true;
            }
            return true;
        };
        struct Pending {
            std::uint32_t at;
            int depth;  // of the entry's cell
        };
        std::vector<Pending> pending;
        for (std::uint32_t top = 0; top < ix::kTopCellCount; ++top) {
            const std::uint32_t entry = cells[top];
            if (entry & ix::kCellLeaf) {
                if (!leafValid(entry)) return false;
                continue;
            }
            const int levels = static_cast<int>(entry >> ix::kBlockLevelShift);
            const std::uint32_t first = entry & ((1u << ix::kBlockLevelShift) - 1);
            const std::uint32_t size = 1u << (4 * levels);
            if (levels < 1 || levels > ix::kMostBlockLevels || first < ix::kTopCellCount || first > header.cellCount ||
                size > header.cellCount - first || !claim(first, size)) {
                return false;
            }
            for (std::uint32_t i = 0; i < size; ++i) pending.push_back({first + i, ix::kTopCellBits + 2 * levels});
        }
        while (!pending.empty()) {
            const auto [at, depth] = pending.back();
            pending.pop_back();
            const std::uint32_t entry = cells[at];
            if (entry & ix::kCellLeaf) {
                if (!leafValid(entry)) return false;
                continue;
            }
            if (entry <= at || entry + 16 > header.cellCount || depth + 2 > ix::kCellBits || !claim(entry, 16)) return false;
            for (std::uint32_t i = 0; i < 16; ++i) pending.push_back({entry + i, depth + 2});
        }
        return true;
    }

    void findEmptyTop() {
        emptyTop.assign(ix::kTopCellCount / 64, 0);
        for (std::uint32_t top = 0; top < ix::kTopCellCount; ++top) {
            if ((cells[top] & ix::kCellLeaf) && ix::leafCount(cells[top]) == 0) emptyTop[top / 64] |= std::uint64_t{1} << (top % 64);
        }
    }

    void copyCells() {
        const std::string_view cellBytes(reinterpret_cast<const char*>(cells), header.cellCount * sizeof(std::uint32_t));
        const std::string_view groupBytes(reinterpret_cast<const char*>(cellGroups), header.cellGroupCount * sizeof(ix::CellGroup));
        if (const char* start = cellCopy.copy(cellBytes, groupBytes)) {
            cells = reinterpret_cast<const std::uint32_t*>(start);
            cellGroups = reinterpret_cast<const ix::CellGroup*>(start + cellCopy.secondAt());
            bytes.release(cellBytes.data(), cellBytes.size());
            bytes.release(groupBytes.data(), groupBytes.size());
        }
    }

    void nameCountries(const std::string& localeName) {
        const icu::Locale locale = localeName.empty() ? icu::Locale::getDefault() : icu::Locale(localeName.c_str());
        countryNames.reserve(header.countryCount);
        for (std::uint32_t i = 0; i < header.countryCount; ++i) {
            const std::string code(countries[i].code, 2);
            icu::UnicodeString name;
            icu::Locale("", code.c_str()).getDisplayCountry(locale, name);
            std::string utf8;
            name.toUTF8String(utf8);
            countryNames.push_back(utf8.empty() ? code : utf8);
        }
    }

    // ---- forward

    // Keys in [from, to) by text.
    const ix::Key* lowerKey(std::string_view text) const {
        return std::lower_bound(keys, keys + header.keyCount, text,
                                [this](const ix::Key& key, std::string_view t) { return std::string_view(strings + key.text) < t; });
    }

    void addPostings(const ix::Key* key, bool whole, std::vector<Candidate>& out) const {
        for (std::uint32_t p = key->firstPosting; p < (key + 1)->firstPosting; ++p) {
            out.push_back({postings[p] & ix::kPostingPlace, whole, (postings[p] & ix::kOwnName) != 0,
                           (postings[p] & ix::kOwnSpelling) != 0});
        }
    }

    std::vector<Candidate> candidates(const std::string& query) const {
        std::vector<Candidate> found;
        const ix::Key* exact = lowerKey(query);
        const ix::Key* end = keys + header.keyCount;
        if (exact != end && query == strings + exact->text) addPostings(exact, true, found);
        // Names that begin with the query's words: "query " up to "query!".
        for (const ix::Key* key = lowerKey(query + " "), *last = lowerKey(query + "!"); key < last; ++key) {
            addPostings(key, false, found);
        }
        return found;
    }

    std::vector<Candidate> candidatesByScan(const std::string& query) const {
        std::vector<Candidate> found;
        for (const ix::Key* key = keys; key < keys + header.keyCount; ++key) {
            const std::string_view name(strings + key->text);
            if (name == query) {
                addPostings(key, true, found);
            } else if (startsWithWords(name, query)) {
                addPostings(key, false, found);
            }
        }
        return found;
    }

    // The divisions and countries a qualifying part names.
    std::vector<std::uint32_t> targets(const std::string& part) const {
        std::vector<std::uint32_t> out;
        auto collect = [&](std::string_view text) {
            const ix::Qualifier* end = qualifiers + header.qualifierCount;
            const ix::Qualifier* q = std::lower_bound(qualifiers, end, text, [this](const ix::Qualifier& a, std::string_view t) {
                return std::string_view(strings + a.text) < t;
            });
            for (; q != end && text == strings + q->text; ++q) out.push_back(q->target);
        };
        collect(part);
        if (std::string bare = ix::withoutDivisionWords(part); bare != part) collect(bare);
        return out;
    }

    bool inAny(std::uint32_t place, const std::vector<std::uint32_t>& targets) const {
        const ix::Place& p = places[place];
        for (std::uint32_t target : targets) {
            if (target == (ix::kCountryTarget | p.country) || (p.division != ix::kNoDivision && target == p.division)) return true;
        }
        return false;
    }

    // A later part that names a place by its own name ("Camden, London",
    // "Waikiki, Honolulu"): the candidates in that place's country within a
    // city's reach of it come first; with none there, the place itself is the
    // answer. Of the places that bear the name, the largest with a candidate
    // near it is the one meant, else the largest. A part that also names
    // divisions or countries (`named`; none of them holding a candidate)
    // names only a place in their countries ("Palermo, Buenos Aires"):
    // "Portland, WA" never turns into Wa, Ghana.
    template <typename CandidatesFor>
    void nearPlaceNamed(const std::string& part, const std::vector<std::uint32_t>& named, CandidatesFor candidatesFor,
                        std::vector<Candidate>& found) const {
        std::vector<std::uint32_t> cities;
        for (const Candidate& c : candidatesFor(part)) {
            if (c.whole && c.own && (named.empty() || inCountryOfAny(c.place, named))) cities.push_back(c.place);
        }
        if (cities.empty()) return;
        std::sort(cities.begin(), cities.end(), [this](std::uint32_t a, std::uint32_t b) {
            return places[a].population != places[b].population ? places[a].population > places[b].population : a < b;
        });
        std::vector<bool> near(found.size());
        for (std::uint32_t city : cities) {
            const ix::Place& at = places[city];
            bool anyNear = false;
            for (std::size_t i = 0; i < found.size(); ++i) {
                const ix::Place& p = places[found[i].place];
                near[i] = p.country == at.country &&
                          Gazetteer::distanceKm(p.latitude, p.longitude, at.latitude, at.longitude) <= kCityReachKm;
                anyNear = anyNear || near[i];
            }
            if (anyNear) {
                for (std::size_t i = 0; i < found.size(); ++i) found[i].near = near[i];
                return;
            }
        }
        // Candidates near a place an earlier part named stay the answer.
        if (std::none_of(found.begin(), found.end(), [](const Candidate& c) { return c.near; })) {
            found.insert(found.begin(), Candidate{cities.front(), true, true, false, true});
        }
    }

    bool inCountryOfAny(std::uint32_t place, const std::vector<std::uint32_t>& targets) const {
        const std::uint16_t country = places[place].country;
        for (std::uint32_t target : targets) {
            const bool isCountry = (target & ix::kCountryTarget) != 0;
            if ((isCountry ? target & ~ix::kCountryTarget : divisions[target].country) == country) return true;
        }
        return false;
    }

    template <typename CandidatesFor>
    std::vector<std::size_t> rank(const std::vector<std::string>& parts, std::size_t limit, CandidatesFor candidatesFor) const {
        if (limit == 0) return {};
        // The first part that names a place gives the candidates; the parts
        // after it qualify them. A part that names none of them changes
        // nothing: a short word after the comma ("ON") never replaces the
        // city before it.
        std::vector<Candidate> found;
        std::size_t first = 0;
        for (; first < parts.size() && found.empty(); ++first) found = candidatesFor(parts[first]);
        // Each place once, by its best match: whole before leading words,
        // its own name before another.
        std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
            if (a.place != b.place) return a.place < b.place;
            if (a.whole != b.whole) return a.whole;
            if (a.own != b.own) return a.own;
            return a.spelt > b.spelt;
        });
        found.erase(std::unique(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.place == b.place; }),
                    found.end());
        for (std::size_t q = first; q < parts.size() && !found.empty(); ++q) {
            const std::vector<std::uint32_t> named = targets(parts[q]);
            std::vector<Candidate> kept;
            for (const Candidate& c : found) {
                if (inAny(c.place, named)) kept.push_back(c);
            }
            if (!kept.empty()) {
                found = std::move(kept);
            } else {
                nearPlaceNamed(parts[q], named, candidatesFor, found);
            }
        }
        auto weight = [this](const Candidate& c) {
            return places[c.place].population * (c.own ? kOwnNameWeight : c.spelt ? kOwnSpellingWeight : 1.0);
        };
        auto standsOut = [this](const Candidate& c) { return c.own && places[c.place].standing != ix::kPlainPlace; };
        // The most any place found by another name weighs, whole names and leading words apart.
        double mostByOtherName[2] = {0, 0};
        for (const Candidate& c : found) {
            if (!c.own) mostByOtherName[c.whole] = std::max(mostByOtherName[c.whole], weight(c));
        }
        auto score = [&](const Candidate& c) {
            return standsOut(c) ? std::max(weight(c), mostByOtherName[c.whole]) : weight(c);
        };
        auto better = [&](const Candidate& a, const Candidate& b) {
            if (a.near != b.near) return a.near;
            if (a.whole != b.whole) return a.whole;
            if (const double sa = score(a), sb = score(b); sa != sb) return sa > sb;
            if (standsOut(a) != standsOut(b)) return standsOut(a);
            return a.place < b.place;
        };
        const std::size_t count = std::min(limit, found.size());
        std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count), found.end(), better);
        std::vector<std::size_t> result;
        for (std::size_t i = 0; i < count; ++i) result.push_back(found[i].place);
        return result;
    }

    // ---- reverse

    // A place across the border from the point weighs as if this much
    // farther: the border shapes are coarse, so a place of the point's own
    // side is preferred only where it is one a person would name for the
    // point, not a town across the sea.
    static constexpr double kAcrossBorderKm = 10.0;
    // A place whose centre lies within kOwnPlaceKm of the point weighs as if
    // it covered this much ground: more than any place, so the nearest such
    // place is the answer.
    static constexpr double kOwnPlaceRadiusKm = 1e4;
    static constexpr float kOwnPlaceChord2 = static_cast<float>(
        (ix::kOwnPlaceKm / ix::kEarthRadiusKm) * (ix::kOwnPlaceKm / ix::kEarthRadiusKm) *
        (1.0 - (ix::kOwnPlaceKm / ix::kEarthRadiusKm) * (ix::kOwnPlaceKm / ix::kEarthRadiusKm) / 12.0));

    std::uint32_t countryAt(double latitude, double longitude) const {
        return ix::countryAt(borders, latitude, longitude);
    }

    struct ReverseSearch;

    // A place across the border from the point gives way to the best place
    // of the point's own country within reach, found by `look`, unless that
    // weighs more than the one across with kAcrossBorderKm added. A place
    // the point is at keeps it.
    template <typename Look>
    std::uint32_t onPointsSide(const ReverseSearch& search, std::uint32_t country, const UnitVector& point, double radiusKm,
                               Look look) const {
        const std::uint32_t found = search.found;
        if (found == kNone || country == ix::kNoCountry || places[found].country == country ||
            search.best < -kOwnPlaceRadiusKm / 2) {
            return found;
        }
        ReverseSearch local(*this, point, radiusKm);
        local.onlyCountry = country;
        look(local);
        if (local.found == kNone) return found;
        const double across = search.best + kAcrossBorderKm;
        return local.best < across || (local.best == across && local.found < found) ? local.found : found;
    }

    // Squared chord from a query point (in the points' own precision).
    static float squaredChord(const ix::Point& p, const float* q) {
        const float dx = q[0] - p.x, dy = q[1] - p.y, dz = q[2] - p.z;
        return dx * dx + dy * dy + dz * dz;
    }
    float cost(std::uint32_t index, const float* q) const { return squaredChord(points[index], q); }

    struct ReverseSearch {
        static constexpr double kRadius2 = ix::kEarthRadiusKm * ix::kEarthRadiusKm;
        static constexpr std::size_t kLeafSize = 8;  // ranges this small are scanned
        const Impl& d;
        float q[3];
        float limit2;
        double best = std::numeric_limits<double>::infinity();
        std::uint32_t found = kNone;
        std::uint32_t onlyCountry = kNone;  // when set, places of other countries are passed over

        ReverseSearch(const Impl& impl, const UnitVector& point, double radiusKm)
            : d(impl),
              q{static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)},
              limit2(static_cast<float>(squaredChordForKm(radiusKm))) {}

        void consider(std::uint32_t index) { consider(d.points[index], index); }

        void consider(const ix::Point& p, std::uint32_t index) {
            const float chord2 = squaredChord(p, q);
            if (chord2 > limit2) return;
            if (onlyCountry != kNone && d.places[index].country != onlyCountry) return;
            // Only a place that could beat or tie the best takes a square
            // root; the margin keeps ties, which go to the lower index
            // whatever order places come in.
            const double radius = chord2 <= kOwnPlaceChord2 ? kOwnPlaceRadiusKm : ix::radiusKm(p);
            const double reach = best + radius;
            if (reach < 0 || kRadius2 * chord2 > reach * reach * (1 + 1e-9)) return;
            const double value = ix::kEarthRadiusKm * std::sqrt(static_cast<double>(chord2)) - radius;
            if (value < best || (value == best && index < found)) {
                best = value;
                found = index;
            }
        }

        // A range of the tree still to look at: `box2` is the squared distance
        // to its cell, `offset` that distance's parts by axis.
        struct Cell {
            std::uint32_t lo, hi;
            float box2;
            float offset[3];
            double largestRadius;  // of the enclosing node: no smaller than any below
        };

        // Nothing in the cell can beat the best: even a place of `radius` at
        // the nearest edge of the cell would cost more (with room for the
        // rounding of the cell's distance).
        bool beyondReach(float box2, double radius) const {
            if (box2 * (1.0f - 1e-5f) <= kOwnPlaceChord2) radius = std::max(radius, kOwnPlaceRadiusKm);
            const double reach = best + radius + 1e-6;
            return reach < 0 || kRadius2 * box2 * (1.0 - 1e-5) > reach * reach;
        }

        // Within the usual reach: the places of the point's cell.
        void inCell(const UnitVector& point) {
            const ix::CellPosition at = ix::cellPosition(point.x, point.y, point.z);
            const std::uint32_t top = ix::topCell(at.face, at.u, at.v);
            if (d.emptyTop[top / 64] >> (top % 64) & 1) return;
            std::uint32_t entry = d.cells[top];
            if (!(entry & ix::kCellLeaf)) {
                const int levels = static_cast<int>(entry >> ix::kBlockLevelShift);
                int shift = ix::kCellBits - ix::kTopCellBits - 2 * levels;
                const std::uint32_t mask = (1u << (2 * levels)) - 1;
                entry = d.cells[(entry & ((1u << ix::kBlockLevelShift) - 1)) +
                                (((at.u >> shift) & mask) << (2 * levels) | ((at.v >> shift) & mask))];
                for (shift -= 2; !(entry & ix::kCellLeaf); shift -= 2) {
                    entry = d.cells[entry + (((at.u >> shift) & 3) << 2 | ((at.v >> shift) & 3))];
                }
            }
            const std::uint32_t count = ix::leafCount(entry);
            if (count == ix::kLongList) {
                walk(d.header.reverseCount);
                return;
            }
            const ix::CellGroup* groups = d.cellGroups + (entry & ix::kLeafFirstMask);
            const std::uint32_t groupCount = (count + ix::kGroupLanes - 1) / ix::kGroupLanes;
            // A rough measure of every place first, four at a time; only
            // those that come near the least are weighed exactly. The rough
            // measure is off by far less than the slack, and the reach is
            // widened and narrowed by far more than the rounding of the
            // squared chord, so that no place the exact weighing keeps is
            // left out whatever the compiler makes of the arithmetic.
            constexpr float kSlackKm = 1e-3f;
            constexpr float kInfinity = std::numeric_limits<float>::infinity();
            const float maybe = limit2 * (1 + 1e-5f), sure = limit2 * (1 - 1e-5f);
            // A place the point may be at is weighed exactly; one it surely
            // is at leaves out every place it is not at.
            const float maybeAt = kOwnPlaceChord2 * (1 + 1e-5f), surelyAt = kOwnPlaceChord2 * (1 - 1e-5f);
            float rough[ix::kLongList + ix::kGroupLanes];
            float leastOfLane[ix::kGroupLanes] = {kInfinity, kInfinity, kInfinity, kInfinity};
            for (std::uint32_t g = 0; g < groupCount; ++g) {
                const ix::CellGroup& group = groups[g];
                for (std::uint32_t lane = 0; lane < ix::kGroupLanes; ++lane) {
                    const float dx = q[0] - group.x[lane], dy = q[1] - group.y[lane], dz = q[2] - group.z[lane];
                    const float chord2 = dx * dx + dy * dy + dz * dz;
                    const float value = static_cast<float>(ix::kEarthRadiusKm) * std::sqrt(chord2) -
                                        static_cast<float>(group.packed[lane] & ix::kCellPlaceRadiusMask) *
                                            static_cast<float>(ix::kKmPerRadiusUnit);
                    rough[g * ix::kGroupLanes + lane] = chord2 <= maybeAt ? -kInfinity : chord2 <= maybe ? value : kInfinity;
                    const float sureValue = chord2 <= surelyAt ? -kInfinity : chord2 <= sure ? value : kInfinity;
                    leastOfLane[lane] = leastOfLane[lane] < sureValue ? leastOfLane[lane] : sureValue;
                }
            }
            const float least = std::min(std::min(leastOfLane[0], leastOfLane[1]), std::min(leastOfLane[2], leastOfLane[3]));
            for (std::uint32_t i = 0; i < groupCount * ix::kGroupLanes; ++i) {
                if (rough[i] == kInfinity || rough[i] > least + kSlackKm) continue;
                const ix::CellGroup& group = groups[i / ix::kGroupLanes];
                const std::uint32_t lane = i % ix::kGroupLanes;
                consider(ix::Point{group.x[lane], group.y[lane], group.z[lane], group.packed[lane] & ix::kCellPlaceRadiusMask},
                         group.packed[lane] >> ix::kCellPlaceIndexShift);
            }
        }

        // Depth first, nearer half first, without recursion: the walk is
        // short and its calls would cost as much as its work.
        void walk(std::uint32_t count) {
            Cell stack[2 * 64];
            int top = 0;
            stack[top++] = Cell{0, count, 0.0f, {0, 0, 0}, std::numeric_limits<double>::infinity()};
            while (top > 0) {
                Cell cell = stack[--top];
                // Judged first by what is known without reading the cell's
                // node: most stacked halves end here, and reading costs more.
                if (beyondReach(cell.box2, cell.largestRadius)) continue;
                while (cell.lo < cell.hi && cell.box2 <= limit2) {
                    const std::uint32_t mid = cell.lo + (cell.hi - cell.lo) / 2;
                    const ix::Point& p = d.points[mid];
                    cell.largestRadius = ix::subtreeRadiusKm(p);
                    if (beyondReach(cell.box2, cell.largestRadius)) break;
                    if (cell.hi - cell.lo <= kLeafSize) {
                        for (std::uint32_t i = cell.lo; i < cell.hi; ++i) consider(i);
                        break;
                    }
                    // The walk waits on memory: ask early for the nodes of
                    // both halves, which are read next or soon after.
                    __builtin_prefetch(&d.points[cell.lo + (mid - cell.lo) / 2]);
                    __builtin_prefetch(&d.points[mid + 1 + (cell.hi - mid - 1) / 2]);
                    consider(mid);
                    const auto axis = ix::axisOf(p);
                    const float split[3] = {p.x, p.y, p.z};
                    const float delta = q[axis] - split[axis];
                    // Which half is nearer is a coin toss: chosen without branches.
                    const bool low = delta < 0;
                    Cell far = cell;
                    far.lo = low ? mid + 1 : cell.lo;
                    far.hi = low ? cell.hi : mid;
                    far.offset[axis] = delta;
                    far.box2 = cell.box2 - cell.offset[axis] * cell.offset[axis] + delta * delta;
                    cell.lo = low ? cell.lo : mid + 1;
                    cell.hi = low ? mid : cell.hi;
                    // And for the halves of the nearer half, read after it.
                    const std::uint32_t next = cell.lo + (cell.hi - cell.lo) / 2;
                    __builtin_prefetch(&d.points[cell.lo + (next - cell.lo) / 2]);
                    __builtin_prefetch(&d.points[next + (cell.hi - next) / 2]);
                    if (far.box2 > limit2) continue;
                    if (top < static_cast<int>(std::size(stack))) stack[top++] = far;
                }
            }
        }
    };
};

Gazetteer::Gazetteer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Gazetteer::~Gazetteer() = default;

std::shared_ptr<const Gazetteer> Gazetteer::fromIndex(std::string_view bytes, const std::string& locale) {
    auto impl = std::make_unique<Impl>();
    impl->bytes.copy(bytes);
    if (!impl->attach()) {
        printLine("Gazetteer: the place index is not valid");
        return nullptr;
    }
    impl->nameCountries(locale);
    return std::shared_ptr<const Gazetteer>(new Gazetteer(std::move(impl)));
}

std::shared_ptr<const Gazetteer> Gazetteer::open(const std::filesystem::path& path, const std::string& locale) {
    auto impl = std::make_unique<Impl>();
    if (!impl->bytes.map(path)) {
        printLine("Gazetteer: cannot read the place index " + path.string());
        return nullptr;
    }
    if (!impl->attach()) {
        printLine("Gazetteer: the place index is not valid " + path.string());
        return nullptr;
    }
    impl->copyCells();
    impl->nameCountries(locale);
    return std::shared_ptr<const Gazetteer>(new Gazetteer(std::move(impl)));
}

std::filesystem::path Gazetteer::defaultIndexPath() { return resourcesFolder() / "gazetteer.idx"; }

std::shared_ptr<const Gazetteer> Gazetteer::shared() {
    static const std::shared_ptr<const Gazetteer> instance = [] {
        std::shared_ptr<const Gazetteer> loaded = open(defaultIndexPath());
        if (loaded) return loaded;
        // No places: every look-up finds nothing, and the program goes on.
        auto empty = std::make_unique<Impl>();
        empty->header.keyCount = 0;
        static const ix::Key end{0, 0};
        static const char nothing[1] = {'\0'};
        empty->keys = &end;
        empty->strings = nothing;
        empty->stringBytes = 1;
        return std::shared_ptr<const Gazetteer>(new Gazetteer(std::move(empty)));
    }();
    return instance;
}

std::size_t Gazetteer::size() const { return impl_->placeCount(); }

GazetteerCity Gazetteer::city(std::size_t index) const {
    const Impl& d = *impl_;
    const ix::Place& p = d.places[index];
    GazetteerCity city;
    city.name = d.text(p.name);
    if (p.division != ix::kNoDivision) city.state = d.text(d.divisions[p.division].name);
    city.country = d.countryNames[p.country];
    city.countryCode.assign(d.countries[p.country].code, 2);
    city.latitude = p.latitude;
    city.longitude = p.longitude;
    city.population = p.population;
    return city;
}

std::vector<std::size_t> Gazetteer::search(std::string_view text, std::size_t limit) const {
    return impl_->rank(foldedParts(text), limit, [this](const std::string& query) { return impl_->candidates(query); });
}

std::vector<std::size_t> Gazetteer::searchByScan(std::string_view text, std::size_t limit) const {
    return impl_->rank(foldedParts(text), limit, [this](const std::string& query) { return impl_->candidatesByScan(query); });
}

namespace {
// Whether a folded text holds no more than two letters or digits.
bool shortFragment(std::string_view folded) {
    const auto characters = std::count_if(folded.begin(), folded.end(), [](char c) {
        return c != ' ' && (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    return characters <= 2;
}
}  // namespace

bool Gazetteer::isNamed(std::size_t index, std::string_view text) const {
    const Impl& d = *impl_;
    const std::string folded = foldForSearch(text);
    const ix::Key* key = d.lowerKey(folded);
    if (folded.empty() || key == d.keys + d.header.keyCount || folded != d.strings + key->text) return false;
    // One or two letters are a fragment ("St" of "St. Louis") far more often
    // than one of a place's other names: only its own name counts then.
    const bool fragment = shortFragment(folded);
    return std::any_of(d.postings + key->firstPosting, d.postings + (key + 1)->firstPosting,
                       [index, fragment](std::uint32_t posting) {
                           return (posting & ix::kPostingPlace) == index && (!fragment || (posting & ix::kOwnName));
                       });
}

Gazetteer::UnitVector Gazetteer::unitVector(double latitude, double longitude) {
    double sinLat = 0, cosLat = 0, sinLon = 0, cosLon = 0;
    ::sincos(latitude * std::numbers::pi / 180.0, &sinLat, &cosLat);
    ::sincos(longitude * std::numbers::pi / 180.0, &sinLon, &cosLon);
    return {cosLat * cosLon, cosLat * sinLon, sinLat};
}

std::size_t Gazetteer::reverseCount() const { return impl_->header.reverseCount; }

Gazetteer::UnitVector Gazetteer::placeVector(std::size_t index) const {
    const ix::Point& p = impl_->points[index];
    return {p.x, p.y, p.z};
}

Gazetteer::ReversePoint Gazetteer::reversePoint(double latitude, double longitude) const {
    ReversePoint point;
    static_cast<UnitVector&>(point) = unitVector(latitude, longitude);
    point.country = impl_->countryAt(latitude, longitude);
    return point;
}

std::optional<double> Gazetteer::reverseCost(std::size_t index, const ReversePoint& point, double radiusKm) const {
    const float q[3] = {static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)};
    const float chord2 = impl_->cost(static_cast<std::uint32_t>(index), q);
    if (chord2 > static_cast<float>(squaredChordForKm(radiusKm))) return std::nullopt;
    if (chord2 <= Impl::kOwnPlaceChord2) return ix::kEarthRadiusKm * std::sqrt(static_cast<double>(chord2)) - Impl::kOwnPlaceRadiusKm;
    const bool across = point.country != ix::kNoCountry && impl_->places[index].country != point.country;
    return ix::kEarthRadiusKm * std::sqrt(static_cast<double>(chord2)) - ix::radiusKm(impl_->points[index]) +
           (across ? Impl::kAcrossBorderKm : 0.0);
}

std::string Gazetteer::countryCodeAt(double latitude, double longitude) const {
    const std::uint32_t country = impl_->countryAt(latitude, longitude);
    if (country == ix::kNoCountry) return {};
    return std::string(impl_->countries[country].code, 2);
}

std::optional<std::size_t> Gazetteer::nearest(double latitude, double longitude, double radiusKm) const {
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || !(radiusKm >= 0)) return std::nullopt;
    const UnitVector point = unitVector(latitude, longitude);
    Impl::ReverseSearch search(*impl_, point, radiusKm);
    if (radiusKm == ix::kCellReachKm && impl_->cells) {
        search.inCell(point);
    } else {
        search.walk(impl_->header.reverseCount);
    }
    if (search.found == kNone) return std::nullopt;
    const std::uint32_t count = impl_->header.reverseCount;
    return impl_->onPointsSide(search, impl_->countryAt(latitude, longitude), point, radiusKm,
                               [count](Impl::ReverseSearch& local) { local.walk(count); });
}

std::optional<std::size_t> Gazetteer::nearestByScan(double latitude, double longitude, double radiusKm) const {
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || !(radiusKm >= 0)) return std::nullopt;
    const UnitVector point = unitVector(latitude, longitude);
    const std::uint32_t count = impl_->header.reverseCount;
    auto scan = [count](Impl::ReverseSearch& s) {
        for (std::uint32_t i = 0; i < count; ++i) s.consider(i);
    };
    Impl::ReverseSearch search(*impl_, point, radiusKm);
    scan(search);
    if (search.found == kNone) return std::nullopt;
    return impl_->onPointsSide(search, impl_->countryAt(latitude, longitude), point, radiusKm, scan);
}

std::vector<std::size_t> Gazetteer::placesIn(const GazetteerBox& box, std::size_t limit, std::uint32_t minPopulation) const {
    const Impl& d = *impl_;
    std::vector<std::size_t> found;
    const bool wraps = box.west > box.east;
    for (std::uint32_t i = 0; i < d.header.placeCount && found.size() < limit; ++i) {
        const std::uint32_t index = d.byPopulation[i];
        const ix::Place& p = d.places[index];
        if (p.population < minPopulation) break;
        if (p.latitude < box.south || p.latitude > box.north) continue;
        const bool inside = wraps ? (p.longitude >= box.west || p.longitude <= box.east)
                                  : (p.longitude >= box.west && p.longitude <= box.east);
        if (inside) found.push_back(index);
    }
    return found;
}

double Gazetteer::distanceKm(double lat1, double lon1, double lat2, double lon2) {
    const double toRad = std::numbers::pi / 180.0;
    const double dLat = (lat2 - lat1) * toRad;
    const double dLon = (lon2 - lon1) * toRad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * toRad) * std::cos(lat2 * toRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2.0 * ix::kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

}  // namespace zt
