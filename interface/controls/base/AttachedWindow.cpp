/*
 * Builds a frameless tool window owned by an anchor's top-level window and places it directly
 * under the anchor. create checks the anchor, sizes the window, moves the content into it and
 * shows it, and uses frameFor for the placement.
 */
#include "interface/controls/base/AttachedWindow.h"

#include <QVBoxLayout>

namespace zt::ui {

AttachedWindow::AttachedWindow(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName("attachedWindow");
    // Closing the window deletes it, and with it the content the layout placed inside.
    setAttribute(Qt::WA_DeleteOnClose);
}

QRect AttachedWindow::frameFor(QPoint anchorTopLeft, int anchorHeight, QSize size) {
    // Example: an anchor at (100, 200) on screen, 30 high, gives a frame whose top-left is (100,
    // 230).
    return QRect(QPoint(anchorTopLeft.x(), anchorTopLeft.y() + anchorHeight), size);
}

AttachedWindow* AttachedWindow::create(QWidget* anchor, QWidget* content, QSize size, bool fitsContent) {
    if (!anchor || anchor->isWindow()) return nullptr;
    QWidget* owner = anchor->window();
    if (!owner || owner == anchor) return nullptr;
    if (fitsContent) {
        if (!content) return nullptr;
        size = content->size();
    }
    auto* window = new AttachedWindow(owner);
    if (content) {
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    window->setGeometry(frameFor(anchor->mapToGlobal(QPoint(0, 0)), anchor->height(), size));
    window->show();
    window->raise();
    return window;
}

}  // namespace zt::ui
