/*
 * Decodes a keyed archive from a libplist tree in two stages. decodeKeyedArchive parses the bytes,
 * checks the raw tree's depth and node count, scans its XML form for NUL bytes, then checks the
 * header keys and resolves the `$top` entry. Walker then rebuilds that object from `$objects`,
 * following references, mapping known string, data and collection classes to plain values and
 * other objects to their own keys. One Walker holds a single value count, byte budget and first
 * error for the whole walk.
 */
#include "platform/plist/KeyedArchive.h"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace zt {

// Linear scan: an absent key gives null, and with duplicate keys only the first is ever found.
const ArchiveValue* ArchiveDictionary::find(std::string_view key) const {
    for (const auto& [k, v] : entries) {
        if (k == key) return &v;
    }
    return nullptr;
}

namespace {

// Lets a unique_ptr own the parsed root so the whole tree is released with plist_free on every
// return.
struct PlistDeleter {
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistHolder = std::unique_ptr<void, PlistDeleter>;

// libplist hands back a copy the caller must free; when it gives none the result is empty.
std::string stringOf(plist_t node) {
    char* text = nullptr;
    plist_get_string_val(node, &text);
    std::string result = text ? text : "";
    free(text);
    return result;
}

// The parsed tree's own shape, before anything in it is read: no deeper than
// the walk may go and no more nodes than it may make, which also bounds the
// XML form below. None, or why the tree is refused.
const char* treeTooLarge(plist_t node, int depth, std::size_t& nodes, const KeyedArchiveLimits& limits) {
    // Depth 0 is the root; with maxDepth 32 a node 33 levels down is refused. `nodes` runs across
    // the whole tree, not per branch.
    if (depth > limits.maxDepth) return "nesting too deep";
    if (++nodes > limits.maxValues) return "too many values";
    const plist_type type = plist_get_node_type(node);
    if (type == PLIST_ARRAY) {
        const std::uint32_t size = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < size; ++i) {
            if (const char* why = treeTooLarge(plist_array_get_item(node, i), depth + 1, nodes, limits)) return why;
        }
    } else if (type == PLIST_DICT) {
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        const char* why = nullptr;
        for (;;) {
            plist_t item = nullptr;
            // A null item marks the end, so the loop stops there with `why` null, or at the first
            // refusal.
            plist_dict_next_item(node, it, nullptr, &item);  // the key is not asked for
            if (!item || (why = treeTooLarge(item, depth + 1, nodes, limits))) break;
        }
        free(it);
        return why;
    }
    return nullptr;
}

// libplist keeps a NUL byte inside a UTF-16 text or key and then aborts on an
// assertion when either is asked for. Its XML writer copies such bytes as they
// are, and a well-formed XML form never holds one, so a NUL there finds them all
// before anything is asked.
bool holdsTextWithNul(plist_t root) {
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    // A tree that cannot be written as XML is refused too, since it cannot be shown free of NUL
    // bytes.
    if (!xml) return true;
    const bool found = std::memchr(xml, 0, length) != nullptr;
    free(xml);
    return found;
}

// A reference to an entry of "$objects": a UID, or the XML form {CF$UID: n}.
std::optional<std::uint64_t> uidOf(plist_t node) {
    if (!node) return std::nullopt;
    if (plist_get_node_type(node) == PLIST_UID) {
        std::uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return v;
    }
    // Only a one-key dictionary whose CF$UID is an unsigned integer is a reference; anything else
    // is read as an ordinary dictionary.
    if (plist_get_node_type(node) == PLIST_DICT && plist_dict_get_size(node) == 1) {
        plist_t n = plist_dict_get_item(node, "CF$UID");
        if (n && plist_get_node_type(n) == PLIST_UINT) {
            std::uint64_t v = 0;
            plist_get_uint_val(n, &v);
            return v;
        }
    }
    return std::nullopt;
}

// Rebuilds objects from the `$objects` table; `error` keeps the first reason any step failed.
class Walker {
public:
    Walker(plist_t objects, const KeyedArchiveLimits& limits) : objects_(objects), limits_(limits) {
        count_ = plist_array_get_size(objects);
    }

    std::string error;

    std::optional<ArchiveValue> object(std::uint64_t uid, int depth) {
        if (uid >= count_) return fail("object reference out of range");
        // The cast cannot truncate, since uid is below count_, itself a 32-bit size.
        return node(plist_array_get_item(objects_, static_cast<std::uint32_t>(uid)), depth);
    }

    // Any value: a reference is followed, anything else read as it stands.
    std::optional<ArchiveValue> value(plist_t n, int depth) {
        // A reference costs no depth of its own; the object it names is read at the depth of the
        // reference.
        if (auto uid = uidOf(n)) return object(*uid, depth);
        return node(n, depth);
    }

private:
    std::optional<ArchiveValue> fail(const char* reason) {
        // Only the first reason is kept, so a failure deep in the walk is not overwritten by
        // callers that fail while unwinding after it.
        if (error.empty()) error = reason;
        return std::nullopt;
    }

    // Counts the bytes of a text or data value against the budget.
    bool spend(std::uint64_t bytes) {
        // Written as a subtraction because bytesMade_ only grows while it fits, so the difference
        // never wraps. With 1048576 allowed and 1048000 spent, 600 more bytes exceed the 576 left.
        if (bytes > limits_.maxValueBytes - bytesMade_) {
            fail("values too large");
            return false;
        }
        bytesMade_ += bytes;
        return true;
    }

    std::optional<ArchiveValue> node(plist_t n, int depth) {
        if (!n) return fail("missing value");
        if (depth > limits_.maxDepth) return fail("nesting too deep");
        // made_ is never reset, so an object referenced three times is counted three times,
        // bounding the copies a small archive can make.
        if (++made_ > limits_.maxValues) return fail("too many values");
        switch (plist_get_node_type(n)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(n, &b);
            return ArchiveValue{bool(b != 0)};
        }
        case PLIST_UINT: {
            std::uint64_t v = 0;
            plist_get_uint_val(n, &v);
            // Property lists keep signed integers in the same 64 bits.
            return ArchiveValue{static_cast<std::int64_t>(v)};
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(n, &d);
            return ArchiveValue{d};
        }
        case PLIST_STRING: {
            std::string s = stringOf(n);
            if (!spend(s.size())) return std::nullopt;
            // Charged before the check, so even the `$null` marker uses budget; it becomes
            // ArchiveNull rather than text.
            if (s == "$null") return ArchiveValue{ArchiveNull{}};
            return ArchiveValue{std::move(s)};
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(n, &bytes, &length);
            if (!spend(length)) {
                free(bytes);
                return std::nullopt;
            }
            // The bytes are copied into the vector, so the libplist buffer is freed on both paths.
            ArchiveData data(reinterpret_cast<std::uint8_t*>(bytes), reinterpret_cast<std::uint8_t*>(bytes) + length);
            free(bytes);
            return ArchiveValue{std::move(data)};
        }
        case PLIST_ARRAY: {
            ArchiveArray array;
            const std::uint32_t size = plist_array_get_size(n);
            for (std::uint32_t i = 0; i < size; ++i) {
                auto v = value(plist_array_get_item(n, i), depth + 1);
                if (!v) return std::nullopt;
                array.push_back(std::move(*v));
            }
            return ArchiveValue{std::move(array)};
        }
        case PLIST_DICT:
            return dictionary(n, depth);
        // Other node types, such as dates, end the walk with this reason.
        default:
            return fail("unsupported value");
        }
    }

    // No `$class` means a plain dictionary with an empty name. The class entry is read straight
    // from the table, not through node, so it needs its own depth check and is not counted against
    // maxValues.
    std::optional<std::string> classNameOf(plist_t dict, int depth) {
        plist_t ref = plist_dict_get_item(dict, "$class");
        if (!ref) return std::string();
        auto uid = uidOf(ref);
        if (!uid || *uid >= count_) {
            fail("class reference out of range");
            return std::nullopt;
        }
        if (depth > limits_.maxDepth) {
            fail("nesting too deep");
            return std::nullopt;
        }
        plist_t cls = plist_array_get_item(objects_, static_cast<std::uint32_t>(*uid));
        plist_t name = cls && plist_get_node_type(cls) == PLIST_DICT ? plist_dict_get_item(cls, "$classname") : nullptr;
        if (!name || plist_get_node_type(name) != PLIST_STRING) {
            fail("class without a name");
            return std::nullopt;
        }
        std::string text = stringOf(name);
        if (!spend(text.size())) return std::nullopt;
        return text;
    }

    std::optional<ArchiveValue> dictionary(plist_t n, int depth) {
        // The class entry sits one level below the object that names it.
        auto className = classNameOf(n, depth + 1);
        if (!className) return std::nullopt;
        const std::string& cls = *className;

        if (cls == "NSString" || cls == "NSMutableString") {
            plist_t s = plist_dict_get_item(n, "NS.string");
            if (!s || plist_get_node_type(s) != PLIST_STRING) return fail("string without text");
            std::string text = stringOf(s);
            if (!spend(text.size())) return std::nullopt;
            return ArchiveValue{std::move(text)};
        }
        if (cls == "NSData" || cls == "NSMutableData") {
            auto v = value(plist_dict_get_item(n, "NS.data"), depth + 1);
            // NS.data may itself be a reference; what it yields must be raw bytes, so a string or
            // number there is refused.
            if (!v || !v->data()) return fail("data without bytes");
            return v;
        }
        if (cls == "NSArray" || cls == "NSMutableArray" || cls == "NSSet" || cls == "NSMutableSet") {
            plist_t objects = plist_dict_get_item(n, "NS.objects");
            if (!objects || plist_get_node_type(objects) != PLIST_ARRAY) return fail("array without objects");
            // Read through node, so each element may be a reference; sets become arrays in their
            // stored order.
            return node(objects, depth + 1);
        }
        if (cls == "NSDictionary" || cls == "NSMutableDictionary") {
            plist_t keys = plist_dict_get_item(n, "NS.keys");
            plist_t objects = plist_dict_get_item(n, "NS.objects");
            if (!keys || !objects || plist_get_node_type(keys) != PLIST_ARRAY ||
                plist_get_node_type(objects) != PLIST_ARRAY ||
                plist_array_get_size(keys) != plist_array_get_size(objects)) {
                return fail("dictionary with unmatched keys");
            }
            ArchiveDictionary dict(cls);
            const std::uint32_t size = plist_array_get_size(keys);
            for (std::uint32_t i = 0; i < size; ++i) {
                auto k = value(plist_array_get_item(keys, i), depth + 1);
                if (!k) return std::nullopt;
                // A key that is a reference is followed first; any key that is not text after that
                // is refused.
                if (!k->string()) return fail("dictionary key is not text");
                auto v = value(plist_array_get_item(objects, i), depth + 1);
                if (!v) return std::nullopt;
                dict.entries.emplace_back(*k->string(), std::move(*v));
            }
            return ArchiveValue{std::move(dict)};
        }
        // Any other object (or a plain dictionary): its own keys.
        ArchiveDictionary dict(cls);
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(n, &it);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(n, it, &key, &item);
            if (!item) {
                free(key);
                break;
            }
            std::string k = key ? key : "";
            free(key);
            // The class reference was already read as className and is not kept as an entry.
            if (k == "$class") continue;
            // Key names are charged to the byte budget like text values.
            if (!spend(k.size())) {
                free(it);
                return std::nullopt;
            }
            auto v = value(item, depth + 1);
            if (!v) {
                free(it);
                return std::nullopt;
            }
            dict.entries.emplace_back(std::move(k), std::move(*v));
        }
        free(it);
        return ArchiveValue{std::move(dict)};
    }

    plist_t objects_;
    KeyedArchiveLimits limits_;
    std::uint32_t count_ = 0;
    std::size_t made_ = 0;
    std::uint64_t bytesMade_ = 0;
};

}  // namespace

std::optional<ArchiveValue> decodeKeyedArchive(std::string_view bytes, std::string_view key, std::string* error,
                                               const KeyedArchiveLimits& limits) {
    auto failed = [&](const std::string& reason) -> std::optional<ArchiveValue> {
        if (error) *error = reason;
        return std::nullopt;
    };
    if (bytes.empty()) return failed("empty archive");
    // Checked before parsing, so the parser never sees more than maxBytes.
    if (bytes.size() > limits.maxBytes) return failed("archive too large");
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
    // Owned from here, so each early return below frees the tree.
    PlistHolder root(raw);
    if (!raw || plist_get_node_type(raw) != PLIST_DICT) return failed("not a property list dictionary");
    std::size_t nodes = 0;
    // Both whole-tree checks run before any text is read, since reading text holding a NUL could
    // abort inside libplist.
    if (const char* why = treeTooLarge(raw, 0, nodes, limits)) return failed(why);
    if (holdsTextWithNul(raw)) return failed("text holding a NUL byte");

    plist_t archiver = plist_dict_get_item(raw, "$archiver");
    if (!archiver || plist_get_node_type(archiver) != PLIST_STRING || stringOf(archiver) != "NSKeyedArchiver") {
        return failed("not a keyed archive");
    }
    plist_t objects = plist_dict_get_item(raw, "$objects");
    plist_t top = plist_dict_get_item(raw, "$top");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top || plist_get_node_type(top) != PLIST_DICT) {
        return failed("keyed archive without objects");
    }
    // The key is copied so it ends in a NUL for the C interface.
    plist_t entry = plist_dict_get_item(top, std::string(key).c_str());
    if (!entry) return failed("nothing under the key");
    auto uid = uidOf(entry);
    if (!uid) return failed("top entry is not a reference");

    Walker walker(objects, limits);
    auto value = walker.object(*uid, 0);
    if (!value) return failed(walker.error.empty() ? "unreadable archive" : walker.error);
    // A top entry naming the `$null` marker counts as absent, just like a missing key.
    if (value->isNull()) return failed("nothing under the key");
    return value;
}

}  // namespace zt
