#pragma once
// A one-line text field that tells its owner when it gains and loses the
// keyboard focus (the location searches show and hide their results so).
#include <functional>

#include <QLineEdit>

namespace zt::ui {

class FocusAwareTextField : public QLineEdit {
public:
    explicit FocusAwareTextField(QWidget* parent = nullptr);

    // Called before the field takes the focus, and when it loses it.
    std::function<void()> onFocus = [] {};
    std::function<void()> onUnfocus = [] {};

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace zt::ui
