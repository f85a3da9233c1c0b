#pragma once
// A unidirectional store of the main thread: dispatch reduces, publishes and
// notifies before it returns. A dispatch made while reducing or notifying is
// queued and runs right after the current one, before the outer dispatch
// returns, so no update is lost and observers see the states in order.
#include <deque>
#include <functional>
#include <utility>

#include "AppLogic/Store/Subscription.h"
#include "AppLogic/Store/Variable.h"

namespace zt {

template <class State, class Action>
class Store {
public:
    using Reducer = std::function<State(const Action&, const State&)>;

    Store(Reducer reducer, State initial) : reducer_(std::move(reducer)), observable_(std::move(initial)) {}
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    void dispatch(const Action& action) {
        pending_.push_back(action);
        if (dispatching_) return;
        dispatching_ = true;
        while (!pending_.empty()) {
            Action next = std::move(pending_.front());
            pending_.pop_front();
            State reduced = reducer_(next, observable_.latest());
            observable_.set(std::move(reduced));
        }
        dispatching_ = false;
    }

    // Several actions, one after the other.
    template <class... More>
    void dispatch(const Action& first, const More&... more) {
        dispatch(first);
        (dispatch(Action(more)), ...);
    }

    const Variable<State>& observable() const { return observable_; }
    // The latest reduced state, even while its notification still waits.
    const State& state() const { return observable_.latest(); }

    [[nodiscard]] Subscription subscribe(typename Variable<State>::Observer observer) {
        return observable_.subscribe(std::move(observer));
    }

private:
    Reducer reducer_;
    Variable<State> observable_;
    std::deque<Action> pending_;
    bool dispatching_ = false;
};

}  // namespace zt
