#pragma once
// What the cases of later answers take from the reducer's context: the main
// queue, the store's dispatch and the request numbers. Each is copied into
// the blocks that outlive the reduce call.
#include <functional>
#include <memory>
#include <utility>

#include "AppLogic/Data/DataReducer.h"
#include "AppLogic/Data/RequestSequences.h"

namespace zt {

inline std::shared_ptr<DataRequests> requestsPointer(const DataReducer& reducer) {
    if (const auto& requests = reducer.context().requests) return requests;
    // A context made without them still works, as one shared set.
    static const auto fallback = std::make_shared<DataRequests>();
    return fallback;
}

inline DataRequests& requestsOf(const DataReducer& reducer) { return *requestsPointer(reducer); }

class ReducerQueue {
public:
    explicit ReducerQueue(const DataReducer& reducer) : context_(reducer.context()), requests_(requestsPointer(reducer)) {}

    // Runs `block` on a later turn of the main queue.
    void post(std::function<void()> block) const { poster()(std::move(block)); }

    // The same, callable from any thread and after the reducer is gone.
    std::function<void(std::function<void()>)> poster() const {
        return [queue = context_.mainQueue](std::function<void()> block) {
            if (queue) {
                queue->post(std::move(block));
            } else if (block) {
                block();
            }
        };
    }

    // The data store's dispatch; nothing when there is no store.
    std::function<void(const DataAction&)> dispatch() const {
        if (context_.dispatch) return context_.dispatch;
        return [](const DataAction&) {};
    }

    const std::shared_ptr<DataRequests>& requests() const { return requests_; }

private:
    const DataContext& context_;
    std::shared_ptr<DataRequests> requests_;
};

}  // namespace zt
