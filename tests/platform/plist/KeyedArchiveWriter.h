/*
 * Keeps one libplist array as the object table, with index 0 always holding the "$null" string,
 * and grows it through add and its helpers, each of which returns the new element's index. Objects
 * are dictionaries whose "$class" refers to a class record added just before them, so each
 * addObject call takes two indexes. serialise wraps a copy of the table with the version, the
 * archiver name and a "$top" dictionary holding the given entry under "root", then encodes it as
 * binary or XML. Indexes are never checked against the table, so references to missing or self
 * indexes can be built.
 */
#pragma once
// Makes small keyed archives for tests (binary or XML), with full control over
// the object table so damaged archives can be made too.
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zt::testing {

class KeyedArchiveWriter {
public:
    // Reserving index 0 for "$null" gives the first added object index 1 and lets ref(0) mean
    // null.
    KeyedArchiveWriter() : objects_(plist_new_array()) { plist_array_append_item(objects_, plist_new_string("$null")); }
    // Freeing the array frees every node appended to it, and copies are deleted so that no two
    // writers free the same table.
    ~KeyedArchiveWriter() { plist_free(objects_); }
    KeyedArchiveWriter(const KeyedArchiveWriter&) = delete;
    KeyedArchiveWriter& operator=(const KeyedArchiveWriter&) = delete;

    // A UID node, the form references take inside a keyed archive.
    static plist_t ref(std::uint64_t index) { return plist_new_uid(index); }
    // The signed value is passed through an unsigned cast as its two's-complement bit pattern; the
    // tests expect -7 to read back as -7.
    static plist_t integer(std::int64_t v) { return plist_new_uint(static_cast<std::uint64_t>(v)); }
    static plist_t text(const std::string& s) { return plist_new_string(s.c_str()); }

    // Adds any node to the object table; gives its index.
    std::uint64_t add(plist_t node) {
        plist_array_append_item(objects_, node);
        // Size minus one is the index just taken, valid because the table never starts empty.
        return plist_array_get_size(objects_) - 1;
    }
    std::uint64_t addString(const std::string& s) { return add(text(s)); }
    std::uint64_t addInteger(std::int64_t v) { return add(integer(v)); }
    // A class record holds the class name and a two-element chain, the name followed by NSObject.
    std::uint64_t addClass(const std::string& name) {
        plist_t cls = plist_new_dict();
        plist_dict_set_item(cls, "$classname", text(name));
        plist_t chain = plist_new_array();
        plist_array_append_item(chain, text(name));
        plist_array_append_item(chain, text("NSObject"));
        plist_dict_set_item(cls, "$classes", chain);
        return add(cls);
    }
    // An object of `className` with its own keys (values are nodes: refs or inline).
    std::uint64_t addObject(const std::string& className, std::vector<std::pair<std::string, plist_t>> entries) {
        // The class record is added first, so the object's index is always one more than its
        // class's.
        const std::uint64_t cls = addClass(className);
        plist_t dict = plist_new_dict();
        // The dictionary takes each value node, so the caller must not use or free those nodes
        // afterwards.
        for (auto& [key, value] : entries) plist_dict_set_item(dict, key.c_str(), value);
        plist_dict_set_item(dict, "$class", ref(cls));
        return add(dict);
    }
    // An NSDictionary whose keys and values are object-table indexes.
    std::uint64_t addDictionary(const std::vector<std::pair<std::string, std::uint64_t>>& entries) {
        // Every key string becomes an object of its own first, so two entries grow the table by
        // two keys, one class and the dictionary itself.
        plist_t keys = plist_new_array();
        plist_t values = plist_new_array();
        for (const auto& [key, value] : entries) {
            plist_array_append_item(keys, ref(addString(key)));
            plist_array_append_item(values, ref(value));
        }
        return addObject("NSDictionary", {{"NS.keys", keys}, {"NS.objects", values}});
    }
    // The property-list form of a URL: {relative, base?}.
    std::uint64_t addCodedURL(const std::string& relative, std::optional<std::uint64_t> base = std::nullopt) {
        std::vector<std::pair<std::string, std::uint64_t>> entries{{"relative", addString(relative)}};
        // A given base is an existing index and is stored as is, without a check.
        if (base) entries.emplace_back("base", *base);
        return addDictionary(entries);
    }
    std::uint64_t addNSURL(const std::string& relative) {
        // NS.base refers to index 0, the null object, so the URL has no base.
        return addObject("NSURL", {{"NS.base", ref(0)}, {"NS.relative", ref(addString(relative))}});
    }

    std::string binary(plist_t topEntry) { return serialise(topEntry, false); }
    std::string xml(plist_t topEntry) { return serialise(topEntry, true); }
    // Lets a bare index stand for a reference top entry; any other top entry, such as an inline
    // integer, must use the plist_t overload.
    std::string binary(std::uint64_t root) { return binary(ref(root)); }

private:
    std::string serialise(plist_t topEntry, bool asXml) {
        plist_t archive = plist_new_dict();
        plist_dict_set_item(archive, "$version", plist_new_uint(100000));
        plist_dict_set_item(archive, "$archiver", text("NSKeyedArchiver"));
        plist_t top = plist_new_dict();
        // The top entry node is owned by the archive dictionary from here and is freed with it.
        plist_dict_set_item(top, "root", topEntry);
        plist_dict_set_item(archive, "$top", top);
        // A copy goes in, so freeing the archive leaves the table whole for later serialise calls,
        // such as encoding both forms.
        plist_dict_set_item(archive, "$objects", plist_copy(objects_));
        char* bytes = nullptr;
        std::uint32_t length = 0;
        if (asXml) {
            plist_to_xml(archive, &bytes, &length);
        } else {
            plist_to_bin(archive, &bytes, &length);
        }
        // A null buffer becomes an empty string, and the length is taken as given rather than up
        // to a NUL, which binary output needs.
        std::string result(bytes ? bytes : "", length);
        std::free(bytes);
        plist_free(archive);
        return result;
    }

    plist_t objects_;
};

}  // namespace zt::testing
