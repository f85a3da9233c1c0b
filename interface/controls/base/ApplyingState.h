#pragma once
// Marks the time a panel writes state into its own views, so that the views'
// signals during that time are not taken for gestures of the user:
//
//     { auto scope = applying_.scope(); list_->setCurrentRow(row); }
//     ...
//     void rowChanged() { if (applying_.active()) return; env.perform(...); }
//
// Scopes nest; signals of other widgets are not blocked.
namespace zt::ui {

class ApplyingState {
public:
    class Scope {
    public:
        explicit Scope(ApplyingState& state) : state_(&state) { ++state_->depth_; }
        ~Scope() {
            if (state_) --state_->depth_;
        }
        Scope(Scope&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope& operator=(Scope&&) = delete;

    private:
        ApplyingState* state_;
    };

    [[nodiscard]] Scope scope() { return Scope(*this); }
    bool active() const { return depth_ > 0; }

private:
    int depth_ = 0;
};

}  // namespace zt::ui
