/*
 * Implements the rule-based text recognition engine. The engine hands out per-language
 * configurations backed by cached DateRules, merges people and relationship words into one name
 * list, and builds parsers and date detectors from these. A parse runs on the engine's operation
 * queue while it exists and otherwise on the caller's thread. analyse claims tokens in a fixed
 * order: a date first, then the user's known places, then people, and last a geocoded place after
 * a preposition. Every stage marks its tokens taken, so later stages do not reuse them. ParseOnce
 * makes sure the caller's completion runs exactly once.
 */
#include "platform/textrecognition/RuleTextRecognition.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "corvane/Conversions.h"
#include "platform/base/Numbers.h"
#include "platform/base/OperationQueue.h"
#include "platform/gazetteer/Gazetteer.h"
#include "platform/gazetteer/Geocoder.h"
#include "platform/textrecognition/DateRules.h"
#include "platform/textrecognition/Tokens.h"

namespace zt {

namespace tr = textrecognition;
using tr::Token;

namespace {

// A place named in lower case must be a big one: many small towns share their
// names with everyday words ("at university", "in the forest").
constexpr std::uint64_t kLowerCasePlacePopulation = 100000;
// At most eight words are read after a place preposition.
constexpr std::size_t kLongestPlacePhrase = 8;

const std::unordered_set<std::string>& placePrepositions() {
    static const std::unordered_set<std::string> words{"in", "at", "near", "around", "from", "to"};
    return words;
}

// Words that end a place phrase.
const std::unordered_set<std::string>& phraseStops() {
    static const std::unordered_set<std::string> words{
        "in",   "at",    "near",  "around", "from",  "to",     "and",   "with",  "on",
        "for",  "during", "when", "while",  "but",   "or",     "after", "before", "since",
        "by",   "last",  "this",  "next",   "where", "who",    "was",   "were",  "is",
        "are",  "we",    "i",     "yesterday", "today", "tonight", "together"};
    return words;
}

// Abbreviations written with a full stop inside a place's name ("St. Louis",
// "Mt. Vernon"): their stop does not end the phrase.
const std::unordered_set<std::string>& placeAbbreviations() {
    static const std::unordered_set<std::string> words{"st", "ste", "mt", "ft", "pt"};
    return words;
}

const std::unordered_set<std::string>& possessives() {
    static const std::unordered_set<std::string> words{"my", "our", "his", "her", "their", "your", "its"};
    return words;
}

// Known texts by their folded words.
class Lexicon {
public:
    // Keys are the folded words joined by single spaces, and maxWords_ counts the words of the
    // longest key ("Anna Maria" gives 2). Texts without words are ignored, and for a repeated key
    // emplace keeps the first value.
    void add(const std::string& text, std::size_t value) {
        std::string key = tr::foldedWords(text);
        if (key.empty()) return;
        maxWords_ = std::max(maxWords_, static_cast<std::size_t>(std::count(key.begin(), key.end(), ' ') + 1));
        entries_.emplace(std::move(key), value);
    }
    std::size_t maxWords() const { return maxWords_; }
    const std::size_t* find(const std::string& key) const {
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : &it->second;
    }

private:
    std::unordered_map<std::string, std::size_t> entries_;
    std::size_t maxWords_ = 0;
};

// Characters that may join the words of one name ("Anna-Maria", "O'Neil").
bool joinsName(const Token& token) {
    return token.isPunct("-") || token.isPunct("'") || token.isPunct("\u2019") || token.isPunct(".");
}

// The longest entry of `lexicon` that starts at token `i`, as whole words not
// yet taken: its value and the token after it.
std::optional<std::pair<std::size_t, std::size_t>> longestMatch(const std::vector<Token>& tokens,
                                                                 const std::vector<bool>& taken, std::size_t i,
                                                                 const Lexicon& lexicon) {
    // Gives none for an empty lexicon, a position past the end, a token already taken, or
    // punctuation.
    if (lexicon.maxWords() == 0 || i >= tokens.size() || taken[i] || tokens[i].kind == Token::Kind::Punct) return std::nullopt;
    std::string key;
    std::optional<std::pair<std::size_t, std::size_t>> best;
    std::size_t words = 0;
    std::size_t j = i;
    // Extends the key one word at a time, up to maxWords words, stopping at a taken token or
    // punctuation. Every hit replaces best, so the longest match wins. For "Anna-Maria" with the
    // entry "anna maria", the hyphen is stepped over and the match ends after "Maria".
    while (j < tokens.size() && words < lexicon.maxWords()) {
        if (taken[j] || tokens[j].kind == Token::Kind::Punct) break;
        if (!key.empty()) key.push_back(' ');
        key += tokens[j].folded;
        ++words;
        ++j;
        // j already points past the word just added, so the pair holds the entry's value and the
        // end of the match.
        if (const std::size_t* value = lexicon.find(key)) best = std::make_pair(*value, j);
        // One joining character may sit between two words of a name.
        if (j + 1 < tokens.size() && joinsName(tokens[j]) && !tokens[j].spaceBefore && !tokens[j + 1].spaceBefore) ++j;
    }
    return best;
}

// Whether an entry of `lexicon` covers more tokens than [begin, end) and
// shares some of them.
bool longerMatchOver(const std::vector<Token>& tokens, const std::vector<bool>& taken, std::size_t begin, std::size_t end,
                     const Lexicon& lexicon) {
    // A match reaching `begin` starts at most two tokens a word before it.
    const std::size_t reach = 2 * lexicon.maxWords();
    // Each word of an entry may be followed by a joiner, so a match reaching begin can start up to
    // 2 × maxWords tokens earlier. Example: place "Anna" over [2, 3) against person "Anna Maria"
    // over [2, 5) gives 3 > 1, so the result is true.
    for (std::size_t j = begin > reach ? begin - reach : 0; j < end; ++j) {
        auto match = longestMatch(tokens, taken, j, lexicon);
        if (match && match->second > begin && match->second - j > end - begin) return true;
    }
    return false;
}

// Rebuilds the original spacing from the spaceBefore flags; the first token gets no leading space.
std::string phraseText(const std::vector<Token>& tokens, std::size_t begin, std::size_t end) {
    std::string text;
    for (std::size_t k = begin; k < end; ++k) {
        if (k > begin && tokens[k].spaceBefore) text.push_back(' ');
        text += tokens[k].text;
    }
    return text;
}

// The folded text before the first comma: "Paris, Texas" gives the folded "Paris".
std::string firstPart(const std::string& text) { return foldForSearch(text.substr(0, text.find(','))); }

// Builds new record and location objects from the known place's values, so the result does not
// hand out the stored ones.
std::shared_ptr<ZVCorvane> copyOf(const ZVCorvane& record) {
    std::shared_ptr<ZVLocation> location;
    if (record.location) {
        location = ZVLocation::locationUsing(record.location->latitude, record.location->longitude, record.location->ownTimestamp());
    }
    return ZVCorvane::corvaneUsingSublocation(record.sublocation, record.city, record.state, record.postalCode, record.country,
                                              record.countryCode, location);
}

// Pads to two digits for dateText_: 7 gives "07".
std::string twoDigits(int value) { return (value < 10 ? "0" : "") + numbers::formatInt(value); }

// Created only by localConfigurationUsingLanguage, and only with non-null rules. The provider
// numbers are stored but never read.
class RuleConfig final : public ZVTextRecognitionConfig {
public:
    RuleConfig(std::string language, std::shared_ptr<const tr::DateRules> rules)
        : rules(std::move(rules)), language_(std::move(language)) {}
    // Accepted for compatibility; every provider is this engine.
    void updateEventParserServiceProvider(int provider) override { eventParserProvider_.store(provider); }
    void updateGeocoderServiceProvider(int provider) override { geocoderProvider_.store(provider); }
    std::string description() const override { return "ZVTextRecognitionConfig(language: " + language_ + ")"; }
    std::string language() const override { return language_; }

    const std::shared_ptr<const tr::DateRules> rules;

private:
    std::string language_;
    std::atomic<int> eventParserProvider_{0};
    std::atomic<int> geocoderProvider_{0};
};

class RuleRelationship final : public ZVRelationship {
public:
    explicit RuleRelationship(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }

private:
    std::string name_;
};

class RulePeopleEntitled final : public ZVPeopleEntitled {
public:
    // people_ counts the leading entries of names that are people; the rest are relationship
    // words, which is how description gets its second count.
    RulePeopleEntitled(std::vector<std::string> names, std::size_t people) : names(std::move(names)), people_(people) {}
    std::string description() const override {
        return "ZVPeopleEntitled(people: " + numbers::formatInt(static_cast<std::int64_t>(people_)) +
               ", relationships: " + numbers::formatInt(static_cast<std::int64_t>(names.size() - people_)) + ")";
    }
    // People first, then relationship words; the first of equal names wins.
    const std::vector<std::string> names;

private:
    std::size_t people_;
};

// Filled by analyse. dateText_ is set only together with date_, so description shows "none" when
// no day was made.
class RuleParserResult final : public ZVParserResult {
public:
    std::vector<std::string> persons() const override { return persons_; }
    std::optional<std::chrono::system_clock::time_point> date() const override { return date_; }
    std::shared_ptr<ZVCorvane> location() const override { return location_; }
    std::string description() const override {
        std::string text = "ZVParserResult(persons: [";
        for (std::size_t i = 0; i < persons_.size(); ++i) text += (i ? ", " : "") + persons_[i];
        text += "], date: " + (dateText_.empty() ? std::string("none") : dateText_);
        auto address = location_ ? location_->address() : std::nullopt;
        text += ", location: " + address.value_or("none") + ")";
        return text;
    }

    std::vector<std::string> persons_;
    std::optional<std::chrono::system_clock::time_point> date_;
    std::string dateText_;
    std::shared_ptr<ZVCorvane> location_;
};

// Everything a parse needs, fixed when the parser is made.
struct ParseContext {
    std::shared_ptr<const tr::DateRules> rules;
    std::string timeZone;
    std::vector<std::string> names;
    Lexicon people;
    std::vector<KnownPlace> places;
    Lexicon placeNames;
    std::function<std::vector<GeocodedPlace>(const std::string&)> geocode;
};

// Searches the whole text and keeps the first place named exactly by it that converts to a record.
// wanted is the part before the first comma, so "Paris, Texas" must name a place called Paris.
std::shared_ptr<ZVCorvane> geocodePhrase(const ParseContext& context, const std::string& text, bool lowerCase) {
    if (!context.geocode) return nullptr;
    const std::string wanted = firstPart(text);
    if (wanted.empty()) return nullptr;
    for (const GeocodedPlace& place : context.geocode(text)) {
        // Only a place with exactly this name; "park" must not find "Park Ridge".
        const bool named = place.namedByPhrase || (place.address.locality && foldForSearch(*place.address.locality) == wanted);
        if (!named) continue;
        // A phrase starting in lower case only names places of at least 100000 people.
        if (lowerCase && place.population < kLowerCasePlacePopulation) continue;
        if (auto record = ZVCorvaneBrellConvertion::corvaneUsingAddress(place.address)) return record;
    }
    return nullptr;
}

// The phrase after each place preposition, tried whole and then with words
// taken off its end, until one names a place.
std::shared_ptr<ZVCorvane> placeAfterPreposition(const ParseContext& context, const std::vector<Token>& tokens,
                                                 const std::vector<bool>& taken) {
    // i + 1 < size guarantees that the word after the preposition exists.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (taken[i] || !tokens[i].isWord() || !placePrepositions().count(tokens[i].folded)) continue;
        const std::size_t begin = i + 1;
        // A phrase starting with a possessive ("in my garden") is not tried.
        if (taken[begin] || !tokens[begin].isWord() || possessives().count(tokens[begin].folded)) continue;
        std::vector<std::size_t> ends;  // after each word of the phrase
        std::size_t words = 0;
        // ends collects the end after each word, so a comma or joiner never ends a phrase. Stop
        // words, taken tokens and any other punctuation end the phrase.
        for (std::size_t j = begin; j < tokens.size() && words < kLongestPlacePhrase; ++j) {
            const Token& token = tokens[j];
            if (taken[j]) break;
            if (token.isWord()) {
                if (phraseStops().count(token.folded)) break;
                ++words;
                ends.push_back(j + 1);
                continue;
            }
            if (token.isPunct(",")) continue;  // "Paris, Texas"
            if (token.isPunct(".") && !token.spaceBefore && j > begin && tokens[j - 1].isWord() &&
                placeAbbreviations().count(tokens[j - 1].folded) && j + 1 < tokens.size() && tokens[j + 1].isWord()) {
                continue;  // "St. Louis"
            }
            if (joinsName(token) && !token.spaceBefore && j + 1 < tokens.size() && tokens[j + 1].isWord() &&
                !tokens[j + 1].spaceBefore) {
                continue;  // "Saint-Denis", "L'Aquila"
            }
            break;
        }
        // Lower case is judged on the first word only.
        const bool lowerCase = !tokens[begin].startsUpper;
        // Longest first: for "in Paris, Texas" it tries "Paris, Texas" and then "Paris". The first
        // place found ends the whole search.
        for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
            if (auto record = geocodePhrase(context, phraseText(tokens, begin, *end), lowerCase)) return record;
        }
    }
    return nullptr;
}

std::shared_ptr<RuleParserResult> analyse(const ParseContext& context, const std::string& text) {
    auto result = std::make_shared<RuleParserResult>();
    const std::vector<Token> tokens = tr::tokenize(text);
    std::vector<bool> taken(tokens.size(), false);

    if (context.rules) {
        // "Christmas 2010" names no day: no date is made up for it, but its
        // words are still the date's.
        if (auto date = context.rules->find(tokens)) {
            // The date's tokens are taken even when no day is made, so "May 2019" cannot become a
            // person or a place.
            for (std::size_t k = date->firstToken; k < date->endToken; ++k) taken[k] = true;
            // startOfDay may still give none, for a day the clock cannot hold; then dateText_
            // stays empty too.
            if (date->dayGiven) result->date_ = tr::startOfDay(date->year, date->month, date->day, context.timeZone);
            if (result->date_) {
                result->dateText_ = numbers::formatInt(date->year) + "-" + twoDigits(date->month) + "-" + twoDigits(date->day);
            }
        }
    }

    // The user's own places before people: "Grandpa's farm" is a place even
    // when "Grandpa" is a relationship. Only a longer person's name over the
    // same words wins.
    for (std::size_t i = 0; i < tokens.size() && !result->location_; ++i) {
        // The loop stops at the first location. A known place with neither a stored location nor a
        // geocoding hit still takes its tokens, and the search goes on after it.
        auto match = longestMatch(tokens, taken, i, context.placeNames);
        if (!match) continue;
        if (longerMatchOver(tokens, taken, i, match->second, context.people)) continue;
        const KnownPlace& place = context.places[match->first];
        // Geocoding a known place's own name never applies the lower-case population rule.
        result->location_ = place.location ? copyOf(*place.location) : geocodePhrase(context, place.name, false);
        for (std::size_t k = i; k < match->second; ++k) taken[k] = true;
    }

    struct Occurrence {
        const std::string* name;
        std::size_t begin, end;
    };
    std::vector<Occurrence> occurrences;
    // After a match, scanning resumes at its end, so occurrences never overlap.
    for (std::size_t i = 0; i < tokens.size();) {
        auto match = longestMatch(tokens, taken, i, context.people);
        if (!match) {
            ++i;
            continue;
        }
        const std::string& name = context.names[match->first];
        // persons_ keeps names in the order they were first met, without repeats.
        if (std::find(result->persons_.begin(), result->persons_.end(), name) == result->persons_.end()) {
            result->persons_.push_back(name);
        }
        for (std::size_t k = i; k < match->second; ++k) taken[k] = true;
        // name points into context.names, which stays unchanged for the whole parse.
        occurrences.push_back({&name, i, match->second});
        i = match->second;
    }

    if (!result->location_) {
        // A name met twice is one person, and its words after a place
        // preposition may still name a place: "Victoria and Tom in Victoria,
        // BC". The person keeps one occurrence, not after a preposition when
        // there is one; a name met once stays the person's.
        auto afterPreposition = [&](const Occurrence& o) {
            // The preposition itself must be a word not yet taken.
            return o.begin > 0 && !taken[o.begin - 1] && tokens[o.begin - 1].isWord() &&
                   placePrepositions().count(tokens[o.begin - 1].folded);
        };
        // Starts from every taken token and releases only the occurrences chosen below, so the
        // person occurrence and the date and known-place tokens stay blocked.
        std::vector<bool> unplaceable = taken;
        for (const Occurrence& o : occurrences) {
            // The person's occurrence is the first of that name not after a preposition, else the
            // first of that name. In "Victoria and Tom in Victoria, BC" it is the first Victoria,
            // so the second one's tokens are freed and "Victoria, BC" can be geocoded.
            if (!afterPreposition(o)) continue;
            const Occurrence* person = nullptr;
            for (const Occurrence& other : occurrences) {
                if (*other.name != *o.name) continue;
                if (!person) person = &other;
                if (!afterPreposition(other)) {
                    person = &other;
                    break;
                }
            }
            // A name met once is its own person occurrence and is never released.
            if (person == &o) continue;
            for (std::size_t k = o.begin; k < o.end; ++k) unplaceable[k] = false;
        }
        result->location_ = placeAfterPreposition(context, tokens, unplaceable);
    }
    return result;
}

// Calls the completion exactly once: with the answer, or with the stop error
// when the parse is dropped before it ran.
class ParseOnce {
public:
    explicit ParseOnce(ZVParseCompletion completion) : completion_(std::move(completion)) {}
    // When the completion was never called, for example because the queued work was destroyed
    // without running, it is called with the stop error.
    ~ParseOnce() {
        if (completion_) completion_(nullptr, std::string(kTextRecognitionStoppedError));
    }
    ParseOnce(const ParseOnce&) = delete;
    ParseOnce& operator=(const ParseOnce&) = delete;
    void operator()(std::shared_ptr<ZVParserResult> result, std::optional<std::string> error) {
        // The completion is moved out and cleared before it is called, so a second call does
        // nothing and the destructor does not report the stop error.
        ZVParseCompletion completion = std::move(completion_);
        completion_ = nullptr;
        if (completion) completion(std::move(result), std::move(error));
    }

private:
    ZVParseCompletion completion_;
};

class RuleEventParser final : public ZVEventParser, public std::enable_shared_from_this<RuleEventParser> {
public:
    RuleEventParser(std::shared_ptr<const ParseContext> context, std::weak_ptr<OperationQueue> queue)
        : context_(std::move(context)), queue_(std::move(queue)) {}

    void parseText(const std::string& text, ZVParseCompletion completion) override {
        // The ParseOnce is shared so that the completion fires from whichever copy of the work is
        // destroyed last when the work never runs.
        auto once = std::make_shared<ParseOnce>(std::move(completion));
        // The work holds the parser through self, so the parser outlives the queued operation.
        auto work = [self = shared_from_this(), once, text](const Operation&) { self->run(text, *once); };
        if (auto queue = queue_.lock()) {
            queue->addOperation(std::move(work));
        } else {
            // When the engine's queue is gone, the parse runs at once on the caller's thread.
            run(text, *once);
        }
    }

private:
    void run(const std::string& text, ParseOnce& once) const {
        // Blank text completes with neither a result nor an error.
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
            once(nullptr, std::nullopt);
            return;
        }
        try {
            once(analyse(*context_, text), std::nullopt);
        } catch (const std::exception& e) {
            // An exception from analyse becomes the error text; the completion still runs once.
            once(nullptr, std::string("Text recognition failed: ") + e.what());
        }
    }

    std::shared_ptr<const ParseContext> context_;
    std::weak_ptr<OperationQueue> queue_;
};

class RuleDateDetector final : public ZVLogicDateDetector {
public:
    RuleDateDetector(std::shared_ptr<const tr::DateRules> rules, std::string timeZone)
        : rules_(std::move(rules)), timeZone_(std::move(timeZone)) {}

    // The result is stored under the lock before the completion runs, so detectedDate already sees
    // it. Only a date naming a day is kept; any other text stores none.
    void detectDataUsingString(const std::string& text, std::function<void()> completion) override {
        std::optional<std::chrono::system_clock::time_point> found;
        if (auto date = rules_->find(tr::tokenize(text)); date && date->dayGiven) {
            found = tr::startOfDay(date->year, date->month, date->day, timeZone_);
        }
        {
            std::lock_guard lock(mutex_);
            detected_ = found;
        }
        if (completion) completion();
    }

    std::optional<std::chrono::system_clock::time_point> detectedDate() const override {
        std::lock_guard lock(mutex_);
        return detected_;
    }

private:
    std::shared_ptr<const tr::DateRules> rules_;
    std::string timeZone_;
    mutable std::mutex mutex_;
    std::optional<std::chrono::system_clock::time_point> detected_;
};

// namedByPhrase tells whether a city is named by the text before the first comma.
std::vector<GeocodedPlace> gazetteerPlaces(const std::string& text) {
    auto gazetteer = Gazetteer::shared();
    const std::string name = text.substr(0, text.find(','));
    std::vector<GeocodedPlace> places;
    for (std::size_t index : gazetteer->search(text)) {
        const GazetteerCity city = gazetteer->city(index);
        places.push_back({gazetteerAddress(city), city.population, gazetteer->isNamed(index, name)});
    }
    return places;
}

}  // namespace

// rules caches a failed language as null too, so ICU is not asked again for it.
struct RuleTextRecognitionEngine::Impl {
    RuleTextRecognitionOptions options;
    std::shared_ptr<OperationQueue> queue = std::make_shared<OperationQueue>("Text Recognition", 1);
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const tr::DateRules>> rules;  // by language, none cached too
};

RuleTextRecognitionEngine::RuleTextRecognitionEngine(RuleTextRecognitionOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    // Without a geocoder in the options, the shared gazetteer is used.
    if (!impl_->options.geocode) impl_->options.geocode = gazetteerPlaces;
}

RuleTextRecognitionEngine::~RuleTextRecognitionEngine() = default;

std::shared_ptr<ZVTextRecognitionConfig> RuleTextRecognitionEngine::localConfigurationUsingLanguage(const std::string& language) {
    std::shared_ptr<const tr::DateRules> rules;
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->rules.find(language);
        // forLanguage runs under the lock, so each language is built once even when asked for at
        // the same time.
        if (it == impl_->rules.end()) it = impl_->rules.emplace(language, tr::DateRules::forLanguage(language)).first;
        rules = it->second;
    }
    if (!rules) return nullptr;
    return std::make_shared<RuleConfig>(language, std::move(rules));
}

std::vector<std::shared_ptr<ZVRelationship>> RuleTextRecognitionEngine::buildRelationshipsListUsing(
    const std::vector<std::string>& relationships) {
    std::vector<std::shared_ptr<ZVRelationship>> list;
    for (const std::string& entry : relationships) {
        // Entries without words are dropped, since they could never be matched.
        if (tr::foldedWords(entry).empty()) continue;
        list.push_back(std::make_shared<RuleRelationship>(entry));
    }
    return list;
}

// Relationships are grouped by name; null entries are skipped.
ZVRelationships RuleTextRecognitionEngine::composeRelationshipsFrom(const std::vector<std::shared_ptr<ZVRelationship>>& list) {
    ZVRelationships composed;
    for (const auto& relationship : list) {
        if (relationship) composed[relationship->name()].push_back(relationship);
    }
    return composed;
}

std::shared_ptr<ZVPeopleEntitled> RuleTextRecognitionEngine::entitledUsingPeople(const std::vector<std::string>& people,
                                                                                 const ZVRelationships& relationships) {
    // People come first and relationship words follow in the map's key order. Lexicon::add keeps
    // the first of equal keys, so a person wins over a relationship word with the same folded
    // text.
    std::vector<std::string> names = people;
    for (const auto& [word, list] : relationships) {
        (void)list;
        names.push_back(word);
    }
    return std::make_shared<RulePeopleEntitled>(std::move(names), people.size());
}

std::shared_ptr<ZVEventParser> RuleTextRecognitionEngine::parserUsingConfiguration(std::shared_ptr<ZVTextRecognitionConfig> config,
                                                                                  std::shared_ptr<ZVPeopleEntitled> people) {
    // Only this engine's own configuration and people types are accepted; any other gives none.
    auto* ruleConfig = dynamic_cast<RuleConfig*>(config.get());
    auto* entitled = dynamic_cast<RulePeopleEntitled*>(people.get());
    if (!ruleConfig || !entitled) return nullptr;
    auto context = std::make_shared<ParseContext>();
    context->rules = ruleConfig->rules;
    context->timeZone = impl_->options.timeZone;
    context->names = entitled->names;
    for (std::size_t i = 0; i < context->names.size(); ++i) context->people.add(context->names[i], i);
    // Known places are read once here, so later changes to them reach only parsers made
    // afterwards.
    if (impl_->options.knownPlaces) context->places = impl_->options.knownPlaces();
    for (std::size_t i = 0; i < context->places.size(); ++i) context->placeNames.add(context->places[i].name, i);
    context->geocode = impl_->options.geocode;
    // The parser holds the queue weakly, so it does not keep the engine's queue alive.
    return std::make_shared<RuleEventParser>(std::move(context), impl_->queue);
}

std::shared_ptr<ZVLogicDateDetector> RuleTextRecognitionEngine::detectorUsingConfiguration(
    std::shared_ptr<ZVTextRecognitionConfig> config, std::shared_ptr<ZVPeopleEntitled> /*people*/) {
    auto* ruleConfig = dynamic_cast<RuleConfig*>(config.get());
    if (!ruleConfig) return nullptr;
    // The people argument is not used; only the configuration's rules and the engine's time zone
    // are.
    return std::make_shared<RuleDateDetector>(ruleConfig->rules, impl_->options.timeZone);
}

}  // namespace zt
