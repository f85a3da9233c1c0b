#pragma once
// Background work: a named queue running at most `maxConcurrent` operations at
// once on its own threads. Workers compute; results go to the main queue.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zt {

class Operation {
public:
    virtual ~Operation() = default;
    virtual void main() = 0;

    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    bool isExecuting() const { return executing_.load(); }
    bool isFinished() const { return finished_.load(); }

private:
    friend class OperationQueue;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
};

// An operation from a function; the function may poll isCancelled() on it.
class BlockOperation final : public Operation {
public:
    explicit BlockOperation(std::function<void(const Operation&)> block) : block_(std::move(block)) {}
    void main() override { block_(*this); }

private:
    std::function<void(const Operation&)> block_;
};

class OperationQueue {
public:
    OperationQueue(std::string name, int maxConcurrent);
    ~OperationQueue();  // cancels what has not started and waits for the rest
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const std::string& name() const { return name_; }
    int maxConcurrent() const;
    // Operations started later run at most `count` at a time; running ones
    // are not stopped.
    void setMaxConcurrent(int count);

    void addOperation(std::shared_ptr<Operation> op);
    std::shared_ptr<Operation> addOperation(std::function<void(const Operation&)> block);
    // Many at once, in order: one lock and one wake-up for all of them, where
    // adding each one alone would contend with the workers taking them.
    void addOperations(std::vector<std::shared_ptr<Operation>> ops);
    // Marks every queued and running operation cancelled; queued ones are
    // dropped without running main().
    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();
    // Operations queued or running.
    std::size_t operationCount() const;
    // Snapshot of queued and running operations, in the order they were added.
    std::vector<std::shared_ptr<Operation>> operations() const;

private:
    void workerLoop();
    void addThreadsLocked();

    std::string name_;
    int maxConcurrent_;
    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable idle_;
    std::deque<std::shared_ptr<Operation>> pending_;
    std::vector<std::shared_ptr<Operation>> running_;
    std::vector<std::thread> threads_;
    int busy_ = 0;
    bool stopping_ = false;
};

}  // namespace zt
