#pragma once
// A borderless window laid under a view: its left edge on the view's left
// edge, its top on the view's bottom, above the view's window.
#include <QSize>
#include <QWidget>

namespace zt::ui {

class AttachedWindow : public QWidget {
public:
    // Null when the anchor is in no window, or when `fitsContent` is asked
    // with no content. `content` becomes the window's (it may be null).
    static AttachedWindow* create(QWidget* anchor, QWidget* content, QSize size, bool fitsContent);

    // The frame for an anchor at `anchorTopLeft` (screen) of that height.
    static QRect frameFor(QPoint anchorTopLeft, int anchorHeight, QSize size);

private:
    explicit AttachedWindow(QWidget* owner);
};

}  // namespace zt::ui
