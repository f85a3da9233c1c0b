/*
 * Runs the long-press state machine from mouse calls the owner forwards and from a single-shot
 * timer started on each press. press arms the timer and enters possible; move fails the press once
 * it strays past the allowable distance before the timer fires, or reports changed after began;
 * release reports ended and goes back to possible. The action runs only through setState, so it
 * sees began, changed, ended and cancelled, while failed is set directly and never reported.
 */
#include "interface/controls/map/LongPressRecognizer.h"

#include <QLineF>

namespace zt::ui {

LongPressRecognizer::LongPressRecognizer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(minimumMs_);
    connect(&timer_, &QTimer::timeout, this, &LongPressRecognizer::pressHeld);
}

void LongPressRecognizer::setMinimumPressDuration(int milliseconds) {
    minimumMs_ = milliseconds;
    timer_.setInterval(milliseconds);
}

void LongPressRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) cancel();
}

bool LongPressRecognizer::press(QPointF point) {
    if (!enabled_) return false;
    // A second press without a release restarts the count from the new point.
    timer_.stop();
    state_ = State::possible;
    tracking_ = true;
    start_ = point;
    location_ = point;
    timer_.start();
    return false;
}

bool LongPressRecognizer::move(QPointF point) {
    if (!tracking_) return false;
    location_ = point;
    if (state_ == State::possible) {
        // Example: with the default 10 pixels, a move of 6,8 from the start is exactly 10 and
        // still counts, while 6,9 fails the press.
        if (QLineF(start_, point).length() > allowable_) {
            timer_.stop();
            tracking_ = false;
            state_ = State::failed;
        }
        return false;
    }
    if (state_ == State::began || state_ == State::changed) {
        setState(State::changed);
        return true;
    }
    return false;
}

bool LongPressRecognizer::release(QPointF point) {
    timer_.stop();
    // After a failed press tracking is already off; the state is only reset so the next press
    // starts clean.
    if (!tracking_) {
        state_ = State::possible;
        return false;
    }
    tracking_ = false;
    location_ = point;
    if (state_ == State::began || state_ == State::changed) {
        setState(State::ended);
        // The action has already seen ended; resetting to possible readies the next press.
        state_ = State::possible;
        return true;
    }
    state_ = State::possible;
    return false;
}

void LongPressRecognizer::cancel() {
    timer_.stop();
    const bool active = state_ == State::began || state_ == State::changed;
    tracking_ = false;
    if (active) setState(State::cancelled);
    state_ = State::possible;
}

void LongPressRecognizer::pressHeld() {
    // Ignores a timeout that comes after the press ended, failed or was cancelled.
    if (!tracking_ || state_ != State::possible) return;
    setState(State::began);
}

void LongPressRecognizer::setState(State state) {
    state_ = state;
    if (action) action(*this);
}

}  // namespace zt::ui
