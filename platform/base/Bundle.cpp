/*
 * MapBundle holds fixed values in two maps, one for top-level keys and one keyed by a (dictionary,
 * key) pair, and allocates them on the first set. mainBundle returns the bundle installed through
 * setMainBundle or, when none is installed, builds and keeps a MapBundle holding the compiled-in
 * program name and version. One mutex guards the slot for both functions, so installing a bundle
 * and its first use do not race.
 */
#include "platform/base/Bundle.h"

#include <map>
#include <mutex>

namespace zt {

struct MapBundle::Impl {
    std::map<std::string, std::string> values;
    std::map<std::pair<std::string, std::string>, std::string> nested;
};

void MapBundle::set(const std::string& key, const std::string& value) {
    // Made on first set; reads before that give none. impl_ is shared, so copies of a MapBundle
    // see each other's later sets.
    if (!impl_) impl_ = std::make_shared<Impl>();
    impl_->values[key] = value;
}

void MapBundle::set(const std::string& dictionary, const std::string& key, const std::string& value) {
    if (!impl_) impl_ = std::make_shared<Impl>();
    impl_->nested[{dictionary, key}] = value;
}

std::optional<std::string> MapBundle::string(const std::string& key) const {
    if (!impl_) return std::nullopt;
    auto it = impl_->values.find(key);
    if (it == impl_->values.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> MapBundle::string(const std::string& dictionary, const std::string& key) const {
    if (!impl_) return std::nullopt;
    auto it = impl_->nested.find({dictionary, key});
    if (it == impl_->nested.end()) return std::nullopt;
    return it->second;
}

namespace {
std::mutex bundleMutex;
std::shared_ptr<const Bundle>& bundleSlot() {
    static std::shared_ptr<const Bundle> slot;
    return slot;
}
}  // namespace

const Bundle& mainBundle() {
    std::lock_guard lock(bundleMutex);
    auto& slot = bundleSlot();
    if (!slot) {
        auto fallback = std::make_shared<MapBundle>();
        fallback->set("CFBundleName", ZT_PROGRAM_NAME);
        fallback->set("CFBundleShortVersionString", ZT_PROGRAM_VERSION);
        fallback->set("TargetName", ZT_PROGRAM_NAME);
        slot = fallback;
    }
    // The reference points at the bundle the slot holds now; a later setMainBundle releases that
    // one unless something else holds it.
    return *slot;
}

void setMainBundle(std::shared_ptr<const Bundle> bundle) {
    std::lock_guard lock(bundleMutex);
    // A null bundle is accepted; the next mainBundle call then builds the fallback again.
    bundleSlot() = std::move(bundle);
}

}  // namespace zt
