#pragma once
// A view that can switch off every mouse interaction with itself and its
// children: while it is not editable a clear cover on top swallows the clicks.
// Keyboard focus already inside it stays where it is.
#include <QWidget>

namespace zt::ui {

class ZVEditableView : public QWidget {
public:
    explicit ZVEditableView(QWidget* parent = nullptr);

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Set before the cover is made: making it already sends a child event.
    bool editable_ = true;
    QWidget* cover_ = nullptr;
};

}  // namespace zt::ui
