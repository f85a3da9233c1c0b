/*
 * A line edit that calls its owner's callbacks on focus in and out, each before QLineEdit's own
 * handling.
 */
#include "interface/controls/base/FocusAwareTextField.h"

#include <QPalette>

namespace zt::ui {

FocusAwareTextField::FocusAwareTextField(QWidget* parent) : QLineEdit(parent) {}

void FocusAwareTextField::focusInEvent(QFocusEvent* event) {
    // A null callback is skipped.
    if (onFocus) onFocus();
    QLineEdit::focusInEvent(event);
}

void FocusAwareTextField::focusOutEvent(QFocusEvent* event) {
    if (onUnfocus) onUnfocus();
    QLineEdit::focusOutEvent(event);
}

}  // namespace zt::ui
