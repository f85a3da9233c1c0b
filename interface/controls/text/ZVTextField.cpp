/*
 * Line edits that report the end of editing on return and on most focus losses, and that can draw
 * their own rounded border in place of Qt's frame. ZVTextSourceField sets the colour and weight of
 * its text by where the value came from, keeping the colour in the palette's Text role.
 */
#include "interface/controls/text/ZVTextField.h"

#include <QFocusEvent>
#include <QPainter>
#include <QTextDocument>

namespace zt::ui {

// The font is copied, so only its boldness changes.
void setBold(QWidget& widget, bool bold) {
    QFont font = widget.font();
    font.setBold(bold);
    widget.setFont(font);
}

ZVTextField::ZVTextField(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::returnPressed, this, &ZVTextField::editingEnded);
}

void ZVTextField::setBorder(const QColor& color, qreal width, qreal cornerRadius) {
    borderColor_ = color;
    borderWidth_ = width;
    cornerRadius_ = cornerRadius;
    // An invalid colour keeps Qt's frame; a valid one turns the frame off so the drawn border
    // replaces it.
    setFrame(!borderColor_.isValid());
    update();
}

QColor ZVTextField::textColor() const { return palette().color(QPalette::Text); }

void ZVTextField::setTextColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

void ZVTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Focus that goes to a popup or to another window is not the end of editing.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    emit editingEnded();
}

void ZVTextField::paintEvent(QPaintEvent* event) {
    // The border is drawn after the base paint, so it lies over the field.
    QLineEdit::paintEvent(event);
    if (!borderColor_.isValid() || borderWidth_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor_, borderWidth_));
    // The pen is centred on the path, so an inset of half the width keeps the whole stroke inside
    // the widget; width 2 draws 1 pixel in.
    const qreal inset = borderWidth_ / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius_, cornerRadius_);
}

ZVTextSourceField::ZVTextSourceField(QWidget* parent) : ZVTextField(parent) {
    setBold(*this, false);
    setText(QString());
}

void ZVTextSourceField::setSavedColor(const QColor& color) {
    savedColor_ = color;
    // An invalid colour leaves the current text colour as it is.
    if (savedColor_.isValid()) setTextColor(savedColor_);
}

void ZVTextSourceField::setSource(std::optional<DataSource> source) {
    QColor color;
    bool bold = true;
    // An empty optional matches neither branch. Example: file gives the saved colour in regular
    // weight; user gives the modified colour in bold; anything else gives the invalid colour in
    // bold.
    if (source == DataSource::file) {
        color = savedColor_;
        bold = false;
    } else if (source == DataSource::user) {
        color = modifiedColor_;
    } else {
        color = invalidColor_;
    }
    // An unset colour leaves the text colour unchanged, but the weight is still applied.
    if (color.isValid()) setTextColor(color);
    setBold(*this, bold);
}

}  // namespace zt::ui
