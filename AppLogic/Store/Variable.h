#pragma once
// An observable value of the main thread. Subscribing hands over the current
// value at once; every set notifies, even of an equal value. A set made while
// observers are being told is queued and delivered right after the round, so
// each observer sees every value once and in order.
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "AppLogic/Store/Subscription.h"

namespace zt {

template <class T>
class Variable {
public:
    using Observer = std::function<void(const T&)>;

    explicit Variable(T initial) : core_(std::make_shared<Core>(std::move(initial))) {}
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

    const T& value() const { return core_->value; }
    // The value most recently set, which differs from value() only while sets
    // wait behind a first delivery; a store reduces from it so none is lost.
    const T& latest() const { return core_->pending.empty() ? core_->value : core_->pending.back(); }

    void set(T value) {
        core_->pending.push_back(std::move(value));
        if (!core_->notifying) drain();
    }

    [[nodiscard]] Subscription subscribe(Observer observer) {
        auto entry = std::make_shared<Entry>(Entry{std::move(observer), true});
        core_->entries.push_back(entry);
        std::weak_ptr<Core> weakCore = core_;
        std::weak_ptr<Entry> weakEntry = entry;
        Subscription subscription([weakCore, weakEntry] {
            auto e = weakEntry.lock();
            if (!e) return;
            e->active = false;
            if (auto core = weakCore.lock()) {
                auto& list = core->entries;
                for (auto it = list.begin(); it != list.end(); ++it) {
                    if (*it == e) {
                        list.erase(it);
                        break;
                    }
                }
            }
        });
        deliverCurrent(entry);
        return subscription;
    }

    std::size_t observerCount() const { return core_->entries.size(); }

private:
    struct Entry {
        Observer observer;
        bool active;
    };
    struct Core {
        explicit Core(T initial) : value(std::move(initial)) {}
        T value;
        std::vector<std::shared_ptr<Entry>> entries;
        std::deque<T> pending;
        bool notifying = false;
    };

    void drain() {
        // Keep the core alive even if an observer drops the last owner of this variable.
        std::shared_ptr<Core> keep = core_;
        Core& core = *keep;
        core.notifying = true;
        while (!core.pending.empty()) {
            core.value = std::move(core.pending.front());
            core.pending.pop_front();
            // Observers are told from a copy of the list; one ended during the
            // round is skipped, one added during the round waits for the next.
            std::vector<std::shared_ptr<Entry>> round = core.entries;
            for (const auto& entry : round) {
                if (entry->active) entry->observer(core.value);
            }
        }
        core.notifying = false;
    }

    void deliverCurrent(const std::shared_ptr<Entry>& entry) {
        if (core_->notifying) {
            entry->observer(core_->value);
            return;
        }
        // The first delivery counts as a round of its own: sets it makes are
        // queued behind it.
        std::shared_ptr<Core> keep = core_;
        keep->notifying = true;
        entry->observer(keep->value);
        keep->notifying = false;
        if (!keep->pending.empty()) drain();
    }

    std::shared_ptr<Core> core_;
};

}  // namespace zt
