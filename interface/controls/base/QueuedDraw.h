#pragma once
// How a panel follows a store: the handler records the new state at once and
// draws it later from the event loop, once for a burst of states (the last).
// The store answers inside dispatch, and dispatch runs inside the signal of
// the menu, button or field that sent the action; drawing there could rewrite
// or delete that very widget while its signal is still being delivered.
//
//     QueuedDraw<DataState> draw_{[this](const DataState& s) { drawState(s); }};
//     disposeBag_ << store->subscribe([this](const DataState& s) { draw_.receive(s); });
//     draw_.drawNow();  // a new panel shows the current state at once
//
// A draw still waiting is dropped with this object (declare it before the
// subscriptions, so they end first). Main thread only.
#include <QObject>

#include <functional>
#include <optional>
#include <utility>

namespace zt::ui {

template <class State>
class QueuedDraw {
public:
    explicit QueuedDraw(std::function<void(const State&)> draw) : draw_(std::move(draw)) {}
    QueuedDraw(const QueuedDraw&) = delete;
    QueuedDraw& operator=(const QueuedDraw&) = delete;

    // Records the state and asks for one draw after the current event.
    void receive(const State& state) {
        waiting_ = state;
        if (posted_) return;
        posted_ = true;
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                posted_ = false;
                drawNow();
            },
            Qt::QueuedConnection);
    }

    // Draws the recorded state now, when one waits.
    void drawNow() {
        if (!waiting_) return;
        State state = std::move(*waiting_);
        waiting_.reset();
        draw_(state);
    }

    // The state received and not yet drawn, if any.
    const State* waiting() const { return waiting_ ? &*waiting_ : nullptr; }

private:
    std::function<void(const State&)> draw_;
    std::optional<State> waiting_;
    bool posted_ = false;
    // Posted draws go to this object: they die with it.
    QObject context_;
};

}  // namespace zt::ui
