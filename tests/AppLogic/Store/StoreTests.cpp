/*
 * Checks the ordering rules of the reducer store, the plain variable, subscriptions and dispose
 * bags, using a counter whose reducer adds an amount and appends a tag to a history. Each test
 * subscribes recording observers, dispatches or sets values, and compares the exact sequence
 * received. A new subscriber first gets the current value. A dispatch or set made while a state is
 * being reduced or delivered becomes its own later state, delivered in order to each observer
 * still subscribed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppLogic/Store/Store.h"
#include "AppLogic/Store/Subscription.h"
#include "AppLogic/Store/Variable.h"

namespace zt {
namespace {

struct Add {
    int amount;
    bool andThenDouble = false;
};

struct Counter {
    // A pointer to a const vector: apply builds a new vector for each state, so a history already
    // handed to an observer never changes, which the history sizes recorded below rely on.
    std::shared_ptr<const std::vector<std::string>> history = std::make_shared<std::vector<std::string>>();
    int value = 0;
};

using CounterStore = Store<Counter, Add>;

// Example: value 3 with history [outer] and Add{3} tagged inner gives value 6 with history [outer,
// inner].
Counter apply(const Add& action, const Counter& state, const std::string& tag) {
    Counter next = state;
    next.value = state.value + action.amount;
    auto history = std::make_shared<std::vector<std::string>>(*state.history);
    history->push_back(tag);
    next.history = history;
    return next;
}

TEST(Store, LateSubscriberGetsTheLatestStateFirst) {
    CounterStore store([](const Add& a, const Counter& s) { return apply(a, s, "add"); }, Counter{});
    store.dispatch(Add{1});
    // dispatch takes several actions at once; the subscriber made afterwards sees only the
    // resulting 6, not 1 or 3.
    store.dispatch(Add{2}, Add{3});
    std::vector<int> seen;
    auto subscription = store.subscribe([&](const Counter& s) { seen.push_back(s.value); });
    EXPECT_EQ(seen, std::vector<int>{6});
    store.dispatch(Add{4});
    EXPECT_EQ(seen, (std::vector<int>{6, 10}));
    EXPECT_EQ(store.state().value, 10);
}

TEST(Store, DispatchFromInsideTheReducerRunsAfterTheOuterStateIsPublished) {
    // The reducer needs the store it lives in, so self is filled in after construction; it is only
    // read once dispatch runs.
    CounterStore* self = nullptr;
    CounterStore store(
        [&](const Add& a, const Counter& s) {
            if (a.andThenDouble) self->dispatch(Add{s.value + a.amount});  // doubles the outer result
            return apply(a, s, a.andThenDouble ? "outer" : "inner");
        },
        Counter{});
    self = &store;
    std::vector<std::pair<int, std::size_t>> first;
    std::vector<std::pair<int, std::size_t>> second;
    auto a = store.subscribe([&](const Counter& s) { first.emplace_back(s.value, s.history->size()); });
    auto b = store.subscribe([&](const Counter& s) { second.emplace_back(s.value, s.history->size()); });

    // Trace: the reducer sees 0, dispatches Add{3} and returns 3 with [outer]; that state reaches
    // both observers before the queued Add{3} turns 3 into 6 with [outer, inner]. The {0, 0} entry
    // is each subscription's initial delivery.
    store.dispatch(Add{3, true});

    // Outer state (3) then nested state (6): both effects, in order, each seen once by everyone.
    const std::vector<std::pair<int, std::size_t>> expected{{0, 0}, {3, 1}, {6, 2}};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_EQ((*store.state().history), (std::vector<std::string>{"outer", "inner"}));
}

TEST(Store, DispatchFromAnObserverIsQueuedUntilEveryoneHasSeenTheCurrentState) {
    CounterStore store([](const Add& a, const Counter& s) { return apply(a, s, "add"); }, Counter{});
    std::vector<std::string> log;
    auto a = store.subscribe([&](const Counter& s) {
        log.push_back("a" + std::to_string(s.value));
        if (s.value == 1) store.dispatch(Add{10});
    });
    auto b = store.subscribe([&](const Counter& s) { log.push_back("b" + std::to_string(s.value)); });
    // Drops the a0 and b0 of the initial deliveries.
    log.clear();
    store.dispatch(Add{1});
    // b1 precedes a11: the Add{10} dispatched by a while handling 1 waits until b has seen 1.
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "a11", "b11"}));
}

TEST(Store, ObserversMayEndThemselvesOrOthersDuringNotification) {
    CounterStore store([](const Add& a, const Counter& s) { return apply(a, s, "add"); }, Counter{});
    std::vector<std::string> log;
    Subscription self;
    Subscription other;
    Subscription killer;
    self = store.subscribe([&](const Counter& s) {
        log.push_back("self" + std::to_string(s.value));
        if (s.value > 0) self.dispose();
    });
    killer = store.subscribe([&](const Counter& s) {
        log.push_back("killer" + std::to_string(s.value));
        if (s.value > 0) other.dispose();
    });
    // Subscribed last, so in each round killer runs before it and ends it before its turn.
    other = store.subscribe([&](const Counter& s) { log.push_back("other" + std::to_string(s.value)); });
    log.clear();

    store.dispatch(Add{1});
    store.dispatch(Add{1});
    // The ended observer is not told in the round that ended it, nor later.
    EXPECT_EQ(log, (std::vector<std::string>{"self1", "killer1", "killer2"}));
    EXPECT_FALSE(self.isActive());
    // Only killer remains.
    EXPECT_EQ(store.observable().observerCount(), 1u);
}

TEST(Store, ASubscriberAddedDuringARoundStartsWithTheCurrentValueOnly) {
    CounterStore store([](const Add& a, const Counter& s) { return apply(a, s, "add"); }, Counter{});
    std::vector<int> late;
    Subscription lateSubscription;
    auto a = store.subscribe([&](const Counter& s) {
        if (s.value == 1 && !lateSubscription.isActive()) {
            // The new observer gets 1 once, as its first delivery, and is not handed the round's 1
            // again; the next dispatch reaches it as 2.
            lateSubscription = store.subscribe([&](const Counter& t) { late.push_back(t.value); });
        }
    });
    store.dispatch(Add{1});
    store.dispatch(Add{1});
    EXPECT_EQ(late, (std::vector<int>{1, 2}));
}

TEST(Store, DispatchesMadeWhileASubscriberGetsItsFirstStateBuildOnEachOther) {
    CounterStore store([](const Add& a, const Counter& s) { return apply(a, s, "add"); }, Counter{});
    std::vector<int> seen;
    std::vector<int> readBack;
    auto a = store.subscribe([&](const Counter& s) {
        seen.push_back(s.value);
        if (s.value == 0) {
            // Made during the first delivery, this dispatch updates state() at once, yet the
            // observer still receives 1 and then 3 as separate later deliveries.
            store.dispatch(Add{1});
            readBack.push_back(store.state().value);
            store.dispatch(Add{2});
            readBack.push_back(store.state().value);
        }
    });
    EXPECT_EQ(readBack, (std::vector<int>{1, 3}));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(store.state().value, 3);
}

TEST(Variable, EverySetNotifiesEvenOfTheSameValue) {
    enum class Signal { initial, clear };
    Variable<Signal> signal(Signal::initial);
    std::vector<Signal> seen;
    auto s = signal.subscribe([&](Signal v) { seen.push_back(v); });
    // No comparison with the previous value: the repeated clear is delivered too.
    signal.set(Signal::clear);
    signal.set(Signal::clear);
    EXPECT_EQ(seen, (std::vector<Signal>{Signal::initial, Signal::clear, Signal::clear}));
}

TEST(Variable, SetsMadeDuringTheFirstDeliveryKeepTheirOrder) {
    Variable<int> variable(0);
    std::vector<int> seen;
    auto s = variable.subscribe([&](int v) {
        seen.push_back(v);
        if (v == 0) {
            variable.set(1);
            variable.set(2);
        }
    });
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(variable.value(), 2);
}

TEST(DisposeBag, EndsSubscriptionsInReverseOrderAndSurvivesTheVariable) {
    std::vector<std::string> ended;
    {
        DisposeBag bag;
        // A Subscription built from a callable runs it when ended; << and insert both add to the
        // bag.
        bag << Subscription([&] { ended.push_back("first"); });
        bag << Subscription([&] { ended.push_back("second"); });
        bag.insert(Subscription([&] { ended.push_back("third"); }));
    }
    EXPECT_EQ(ended, (std::vector<std::string>{"third", "second", "first"}));

    DisposeBag bag;
    {
        Variable<int> shortLived(1);
        bag << shortLived.subscribe([](int) {});
    }
    bag.dispose();  // the variable is gone: ending does nothing
    EXPECT_EQ(bag.size(), 0u);
}

TEST(Subscription, MovingKeepsOneOwner) {
    Variable<int> variable(0);
    int calls = 0;
    Subscription a = variable.subscribe([&](int) { ++calls; });
    // After the move only b owns the observer, so calls reaches 2: the initial delivery of 0 plus
    // the set of 1.
    Subscription b = std::move(a);
    EXPECT_FALSE(a.isActive());  // NOLINT(bugprone-use-after-move)
    variable.set(1);
    EXPECT_EQ(calls, 2);
    // Assigning an empty subscription ends the one b held.
    b = Subscription();
    variable.set(2);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(variable.observerCount(), 0u);
}

}  // namespace
}  // namespace zt
