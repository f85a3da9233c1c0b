#pragma once
// One-line text fields of the inspector and the panels: a line edit with an
// optional drawn border, and its provenance-showing variant.
#include <QColor>
#include <QLineEdit>

#include "interface/controls/base/PlainText.h"
#include "interface/controls/text/ZVTextSourceProtocol.h"

namespace zt::ui {

class ZVTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit ZVTextField(QWidget* parent = nullptr);

    // A border is drawn only when a colour is set (the frame is dropped then).
    void setBorder(const QColor& color, qreal width, qreal cornerRadius);
    QColor borderColor() const { return borderColor_; }

    QColor textColor() const;
    void setTextColor(const QColor& color);

signals:
    // Return or Enter, or the focus moved elsewhere in the window. Not sent
    // when a popup (a completion list, a menu) or another window takes the focus.
    void editingEnded();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor borderColor_;
    qreal borderWidth_ = 0;
    qreal cornerRadius_ = 0;
};

class ZVTextSourceField : public ZVTextField, public ZVTextSourceProtocol {
    Q_OBJECT
public:
    // Regular font, empty text.
    explicit ZVTextSourceField(QWidget* parent = nullptr);

    // An unset (invalid) colour leaves the text colour as it is. Setting the
    // saved colour also applies it, as a fresh field shows saved values.
    void setSavedColor(const QColor& color);
    void setModifiedColor(const QColor& color) { modifiedColor_ = color; }
    void setInvalidColor(const QColor& color) { invalidColor_ = color; }
    QColor savedColor() const { return savedColor_; }
    QColor modifiedColor() const { return modifiedColor_; }
    QColor invalidColor() const { return invalidColor_; }

    void setSource(std::optional<DataSource> source) override;

private:
    QColor savedColor_;
    QColor modifiedColor_;
    QColor invalidColor_;
};

// The control's font with bold set or cleared; a control keeps its size.
void setBold(QWidget& widget, bool bold);

}  // namespace zt::ui
