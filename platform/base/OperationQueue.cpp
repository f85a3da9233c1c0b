/*
 * Runs Operations on a pool of named worker threads, grown on demand up to maxConcurrent_ and
 * never shrunk. pending_ is FIFO, running_ holds what workers are running and busy_ counts them,
 * all under mutex_. Each worker waits on workAvailable_, moves the front operation to running_,
 * calls main() unless it is cancelled, marks it finished and signals idle_ for those waiting on
 * the queue to drain. The destructor cancels everything, drops pending work and joins every
 * thread.
 */
#include "platform/base/OperationQueue.h"

#include <algorithm>
#include <pthread.h>

namespace zt {

OperationQueue::OperationQueue(std::string name, int maxConcurrent)
    : name_(std::move(name)), maxConcurrent_(std::max(1, maxConcurrent)) {}

OperationQueue::~OperationQueue() {
    {
        std::lock_guard lock(mutex_);
        // Running operations are only flagged; they end on their own and the join below waits for
        // them.
        for (auto& op : pending_) op->cancel();
        for (auto& op : running_) op->cancel();
        pending_.clear();
        stopping_ = true;
    }
    workAvailable_.notify_all();
    // Each worker returns once stopping_ is set and pending_ is empty, which the clearing above
    // guarantees.
    for (auto& t : threads_) t.join();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> op) {
    // A null operation is ignored.
    if (!op) return;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(op));
        addThreadsLocked();
    }
    // One new operation needs one worker.
    workAvailable_.notify_one();
}

void OperationQueue::addOperations(std::vector<std::shared_ptr<Operation>> ops) {
    // Nulls are dropped as the single-operation overload does.
    std::erase(ops, nullptr);
    if (ops.empty()) return;
    {
        std::lock_guard lock(mutex_);
        for (auto& op : ops) pending_.push_back(std::move(op));
        addThreadsLocked();
    }
    workAvailable_.notify_all();
}

// Threads are made lazily, up to the limit, and then reused.
void OperationQueue::addThreadsLocked() {
    // Example: limit 4, no threads, three operations added gives three threads; a fourth added
    // while all three are busy makes the fourth.
    while (static_cast<int>(threads_.size()) < maxConcurrent_ &&
           busy_ + static_cast<int>(pending_.size()) > static_cast<int>(threads_.size()))
        threads_.emplace_back([this] { workerLoop(); });
}

int OperationQueue::maxConcurrent() const {
    std::lock_guard lock(mutex_);
    return maxConcurrent_;
}

void OperationQueue::setMaxConcurrent(int count) {
    {
        std::lock_guard lock(mutex_);
        // Lowering the limit stops no thread; the extras wait in workerLoop until it is raised
        // again.
        maxConcurrent_ = std::max(1, count);
        addThreadsLocked();
    }
    workAvailable_.notify_all();
}

std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void(const Operation&)> block) {
    // The wrapper is returned so the caller can cancel or inspect it.
    auto op = std::make_shared<BlockOperation>(std::move(block));
    addOperation(op);
    return op;
}

void OperationQueue::cancelAllOperations() {
    // Declared before the lock, so the queue's references to the dropped operations are released
    // after the mutex is unlocked.
    std::vector<std::shared_ptr<Operation>> dropped;
    {
        std::lock_guard lock(mutex_);
        for (auto& op : running_) op->cancel();
        for (auto& op : pending_) {
            op->cancel();
            // Pending operations are marked finished without ever running; running ones only get
            // the cancel flag.
            op->finished_.store(true);
            dropped.push_back(op);
        }
        pending_.clear();
    }
    // Waiters can wake now if nothing is running.
    idle_.notify_all();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(mutex_);
    // Both counts must be zero: pending_ empties while the last operations still run.
    idle_.wait(lock, [this] { return pending_.empty() && busy_ == 0; });
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(mutex_);
    // Counts waiting and running operations, not finished ones.
    return pending_.size() + running_.size();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    std::lock_guard lock(mutex_);
    // Running operations come first, then pending ones in queue order.
    std::vector<std::shared_ptr<Operation>> all(running_.begin(), running_.end());
    all.insert(all.end(), pending_.begin(), pending_.end());
    return all;
}

void OperationQueue::workerLoop() {
    {
        // Linux thread names hold at most 15 characters plus the terminator.
        std::string threadName = name_.substr(0, 15);
        pthread_setname_np(pthread_self(), threadName.c_str());
    }
    for (;;) {
        std::shared_ptr<Operation> op;
        {
            std::unique_lock lock(mutex_);
            // Threads beyond a lowered limit wait until it is raised again.
            workAvailable_.wait(lock, [this] { return stopping_ || (!pending_.empty() && busy_ < maxConcurrent_); });
            // Only reachable with stopping_ set, since otherwise the wait needs pending work.
            if (pending_.empty()) return;  // stopping
            op = std::move(pending_.front());
            pending_.pop_front();
            running_.push_back(op);
            ++busy_;
        }
        // An operation cancelled while waiting is skipped but still marked finished below.
        if (!op->isCancelled()) {
            op->executing_.store(true);
            op->main();
            op->executing_.store(false);
        }
        op->finished_.store(true);
        {
            std::lock_guard lock(mutex_);
            // Always found: this thread added op to running_, and only this line removes it.
            running_.erase(std::find(running_.begin(), running_.end(), op));
            --busy_;
        }
        // Drops this thread's reference before waking waiters.
        op.reset();
        idle_.notify_all();
    }
}

}  // namespace zt
