/*
 * Reads a property-list file into a Bundle of string values, and finds and loads the program's own
 * Info.plist. loadPlistBundle parses the bytes with libplist and walks the root dictionary with
 * forEachEntry. Top-level strings go into values, and strings one dictionary deep go into nested,
 * keyed by outer and inner key. resourcesFolder picks the folder that installMainBundle reads
 * from.
 */
#include "platform/plist/PlistBundle.h"

#include <plist/plist.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "platform/base/FileManager.h"
#include "platform/base/PrintLine.h"

namespace zt {

namespace fs = std::filesystem;

namespace {

class PlistBundle final : public Bundle {
public:
    std::map<std::string, std::string> values;
    // Strings from second-level dictionaries, keyed by the pair (outer key, inner key). Deeper
    // levels and non-string values are not kept.
    std::map<std::pair<std::string, std::string>, std::string> nested;

    std::optional<std::string> string(const std::string& key) const override {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> string(const std::string& dictionary, const std::string& key) const override {
        auto it = nested.find({dictionary, key});
        if (it == nested.end()) return std::nullopt;
        return it->second;
    }
};

// Gives none for a null node, any other node type, or a string libplist does not hand back. The
// copy libplist returns is freed once it has been copied into out.
std::optional<std::string> textOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* s = nullptr;
    plist_get_string_val(node, &s);
    if (!s) return std::nullopt;
    std::string out(s);
    std::free(s);
    return out;
}

template <typename Fn>
void forEachEntry(plist_t dict, Fn fn) {
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    if (!it) return;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, it, &key, &value);
        // libplist marks the end of the dictionary by leaving key null. Each key is freed after fn
        // has copied it into a std::string.
        if (!key) break;
        fn(std::string(key), value);
        std::free(key);
    }
    std::free(it);
}

}  // namespace

std::shared_ptr<const Bundle> loadPlistBundle(const fs::path& path) {
    auto bytes = readFile(path);
    if (!bytes) {
        printLine("Failed to read the property list " + path.string());
        return nullptr;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
    // A failed parse leaves root null. A root that is not a dictionary is freed and refused, so a
    // bundle is only ever built from a dictionary.
    if (!root || plist_get_node_type(root) != PLIST_DICT) {
        if (root) plist_free(root);
        printLine("Failed to read the property list " + path.string());
        return nullptr;
    }
    auto bundle = std::make_shared<PlistBundle>();
    // For example, a root key "Name" with text "Z" gives values["Name"] = "Z". A root dictionary
    // "X" holding "a" = "b" gives nested[{"X","a"}] = "b". Other value types are skipped.
    forEachEntry(root, [&](const std::string& key, plist_t value) {
        if (auto text = textOf(value)) {
            bundle->values[key] = *text;
        } else if (value && plist_get_node_type(value) == PLIST_DICT) {
            forEachEntry(value, [&](const std::string& inner, plist_t innerValue) {
                if (auto t = textOf(innerValue)) bundle->nested[{key, inner}] = *t;
            });
        }
    });
    // Every text has already been copied into bundle, so the tree can be freed before returning.
    plist_free(root);
    return bundle;
}

fs::path resourcesFolder() {
    // A non-empty ZT_RESOURCES wins without any check that it holds Info.plist.
    if (const char* env = std::getenv("ZT_RESOURCES"); env && *env) return fs::path(env);
    std::error_code ec;
    // If the program's path cannot be read from /proc, the search beside the program is skipped.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path bin = exe.parent_path();
        // Candidates are tried in this order, and the first one holding Info.plist is returned.
        // Normalising removes the ".." steps.
        for (fs::path candidate : {bin / "../share/ZarvoTag", bin / "../resources", bin / "resources"}) {
            if (fs::exists(candidate / "Info.plist", ec)) return candidate.lexically_normal();
        }
    }
    // Otherwise the compile-time ZT_SOURCE_RESOURCES folder is returned, whether or not it exists.
    return fs::path(ZT_SOURCE_RESOURCES);
}

void installMainBundle() {
    // When loading fails, setMainBundle is not called, so the main bundle set before stays in
    // place.
    if (auto bundle = loadPlistBundle(resourcesFolder() / "Info.plist")) setMainBundle(bundle);
}

}  // namespace zt
