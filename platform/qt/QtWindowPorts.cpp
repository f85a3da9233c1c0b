/*
 * Adapts Qt widgets to the window-controller and preview-panel interfaces; the widgets themselves
 * come from the QtWindowMakers functions. Each wrapper holds its widget through a QPointer, so a
 * widget deleted elsewhere simply reads as absent. QtWindowPorts returns a new controller for each
 * splash or main window, and keeps a single preview panel for its own lifetime.
 */
#include "platform/qt/QtWindowPorts.h"

#include <QApplication>

namespace zt {

QtWindowController::~QtWindowController() {
    // A controller dropped without being dismissed (the program ends) still
    // lets its window go.
    if (window_ && !dismissed_) window_->deleteLater();
}

void QtWindowController::orderOutWindow() {
    if (window_) window_->hide();
}

// dismissed_ is set first so that the destructor does not schedule a second deleteLater.
void QtWindowController::dismiss() {
    dismissed_ = true;
    if (window_) {
        window_->hide();
        window_->deleteLater();
    }
}

void QtWindowController::showWindow() {
    if (window_) window_->show();
}

// Only raises and activates the window; a hidden window stays hidden.
void QtWindowController::makeWindowKeyAndOrderFront() {
    if (!window_) return;
    window_->raise();
    window_->activateWindow();
}

// Deletion is deferred to the event loop rather than done at once.
QtPreviewPanel::~QtPreviewPanel() {
    if (window_) window_->deleteLater();
}

void QtPreviewPanel::makeKeyAndOrderFront() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void QtPreviewPanel::reloadData() {
    if (reload_) reload_();
}

void QtPreviewPanel::orderOut() {
    if (window_) window_->hide();
}

// Same effect as orderOut: the widget is hidden, not closed or deleted.
void QtPreviewPanel::close() {
    if (window_) window_->hide();
}

std::shared_ptr<WindowController> QtWindowPorts::makeSplashController(Size size) {
    // A missing maker or a null widget gives no controller.
    if (!makers_.splash) return nullptr;
    QWidget* window = makers_.splash(size);
    if (!window) return nullptr;
    return std::make_shared<QtWindowController>(window);
}

std::shared_ptr<WindowController> QtWindowPorts::loadMainController() {
    if (!makers_.main) return nullptr;
    QWidget* window = makers_.main();
    if (!window) return nullptr;
    return std::make_shared<QtWindowController>(window);
}

void QtWindowPorts::activateApplication() {
    // Raises only the window that already has focus; with no active window, nothing happens.
    if (QWidget* active = QApplication::activeWindow()) active->raise();
}

PreviewPanel* QtWindowPorts::sharedPreviewPanel() {
    // The panel is made only when the maker returns a window. Otherwise null is returned, and the
    // maker is tried again on the next call.
    if (!preview_ && makers_.preview) {
        QtWindowMakers::Preview made = makers_.preview();
        if (made.window) preview_ = std::make_unique<QtPreviewPanel>(made.window, std::move(made.reload));
    }
    return preview_.get();
}

}  // namespace zt
