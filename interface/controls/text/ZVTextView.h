#pragma once
// A plain multi-line text view with a settable font size, text colour and
// drawn border (the list editors' text).
#include <QColor>
#include <QPlainTextEdit>

namespace zt::ui {

class ZVTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    // The system font at 24 points, the system text colour, no border.
    explicit ZVTextView(QWidget* parent = nullptr);

    void setFontSize(qreal size);
    qreal fontSize() const { return fontSize_; }
    // An invalid colour gives the system's text colour.
    void setFontColor(const QColor& color);
    QColor fontColor() const { return fontColor_; }
    // A border is drawn only when a colour is set.
    void setBorder(const QColor& color, qreal width, qreal cornerRadius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal fontSize_ = 24.0;
    QColor fontColor_;
    QColor borderColor_;
    qreal borderWidth_ = 0;
    qreal cornerRadius_ = 0;
};

}  // namespace zt::ui
