#pragma once
// The program's main queue: work posted from any thread runs on the Qt main
// thread through queued calls.
#include <QObject>
#include <QPointer>

#include "platform/base/MainQueue.h"

namespace zt {

class QtMainQueue final : public MainQueue {
public:
    // Made on the main thread once the application object exists.
    QtMainQueue();
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    void post(std::function<void()> fn) override;
    void postAfter(int milliseconds, std::function<void()> fn) override;

private:
    // Receives the queued calls; work still queued when it goes is dropped.
    QPointer<QObject> context_;
};

}  // namespace zt
