/*
 * While the view is not editable, a transparent child covers it and swallows mouse, wheel and
 * context-menu events. The view keeps that cover sized to itself and above any children added
 * later.
 */
#include "interface/controls/base/ZVEditableView.h"

#include <QEvent>
#include <QMouseEvent>

namespace zt::ui {
namespace {

// Takes every mouse event and does nothing with it.
class ClickCover final : public QWidget {
public:
    explicit ClickCover(QWidget* parent) : QWidget(parent) {
        setObjectName("editableViewCover");
        // The cover paints no background, so the children under it stay visible.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
                // Accepting and returning true ends the event here, so it never reaches the
                // widgets beneath.
                event->accept();
                return true;
            default: return QWidget::event(event);
        }
    }
};

}  // namespace

ZVEditableView::ZVEditableView(QWidget* parent) : QWidget(parent), cover_(new ClickCover(this)) {
    cover_->hide();
}

void ZVEditableView::setEditable(bool editable) {
    editable_ = editable;
    cover_->setGeometry(rect());
    cover_->setVisible(!editable);
    if (!editable) cover_->raise();
}

bool ZVEditableView::event(QEvent* event) {
    // Children added later must stay under the cover.
    if (event->type() == QEvent::ChildAdded && !editable_ && cover_) cover_->raise();
    return QWidget::event(event);
}

void ZVEditableView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    cover_->setGeometry(rect());
}

}  // namespace zt::ui
