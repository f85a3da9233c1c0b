#pragma once
// A press held still long enough: possible until the press has lasted the
// minimum duration, then began (1) once, changed (2) while it moves, ended
// (3) on release. Moving too far before then, or releasing early, fails it.
// The owner feeds it the mouse; the action runs on began, changed and ended.
#include <QObject>
#include <QPointF>
#include <QTimer>
#include <functional>

namespace zt::ui {

class LongPressRecognizer final : public QObject {
    Q_OBJECT
public:
    enum class State { possible = 0, began = 1, changed = 2, ended = 3, cancelled = 4, failed = 5 };

    explicit LongPressRecognizer(QObject* parent = nullptr);

    void setMinimumPressDuration(int milliseconds);
    int minimumPressDuration() const { return minimumMs_; }
    // Movement allowed before the press begins, in pixels.
    void setAllowableMovement(double pixels) { allowable_ = pixels; }
    double allowableMovement() const { return allowable_; }
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    State state() const { return state_; }
    // Where the press is (view coordinates).
    QPointF location() const { return location_; }
    // Runs with the recogniser itself in its new state.
    std::function<void(LongPressRecognizer&)> action;

    // Mouse input from the owner; each returns true while the press is this
    // recogniser's (the owner then does not pan).
    bool press(QPointF point);
    bool move(QPointF point);
    bool release(QPointF point);
    void cancel();
    // The press has lasted the minimum duration (the timer calls this).
    void pressHeld();

private:
    void setState(State state);

    QTimer timer_;
    int minimumMs_ = 600;
    double allowable_ = 10.0;
    bool enabled_ = true;
    bool tracking_ = false;
    QPointF start_;
    QPointF location_;
    State state_ = State::possible;
};

}  // namespace zt::ui
