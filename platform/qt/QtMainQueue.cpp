/*
 * Runs posted work on the thread of the Qt application object by queuing lambdas to a private
 * QObject that lives on that thread; postAfter also starts its timer there.
 */
#include "platform/qt/QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace zt {

QtMainQueue::QtMainQueue() : context_(new QObject) {
    // Without an application object, the context stays on the constructing thread, and queued work
    // runs there instead.
    if (QCoreApplication* app = QCoreApplication::instance()) context_->moveToThread(app->thread());
}

QtMainQueue::~QtMainQueue() { delete context_.data(); }

void QtMainQueue::post(std::function<void()> fn) {
    QObject* context = context_.data();
    if (!context || !fn) return;
    // With a queued connection, fn runs later from the receiving thread's event loop, never inside
    // post itself.
    QMetaObject::invokeMethod(context, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

// Negative delays are clamped to zero. The timer is tied to context, so it ends when context is
// deleted.
void QtMainQueue::postAfter(int milliseconds, std::function<void()> fn) {
    QObject* context = context_.data();
    if (!context || !fn) return;
    // The timer is started on the main thread, whatever thread asks.
    QMetaObject::invokeMethod(
        context,
        [context, milliseconds, fn = std::move(fn)] { QTimer::singleShot(std::max(0, milliseconds), context, fn); },
        Qt::QueuedConnection);
}

}  // namespace zt
