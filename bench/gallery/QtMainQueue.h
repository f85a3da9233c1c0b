#pragma once
// The main queue on the Qt event loop, for the programs here (the program
// proper has its own in the platform layer).
#include <QCoreApplication>
#include <QTimer>

#include "platform/base/MainQueue.h"

namespace zt::bench {

class QtMainQueue final : public MainQueue {
public:
    void post(std::function<void()> fn) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
    }
    void postAfter(int milliseconds, std::function<void()> fn) override {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [milliseconds, fn = std::move(fn)] { QTimer::singleShot(milliseconds, QCoreApplication::instance(), fn); },
            Qt::QueuedConnection);
    }
};

}  // namespace zt::bench
