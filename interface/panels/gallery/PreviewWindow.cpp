/*
 * A top-level preview window that shows one picture at a time for a registered controller. It
 * keeps the same controller and view lists as the preview widget. open picks the latest controller
 * that accepts and brings the window forward. Loads are numbered and run on the queue, and only
 * the newest result is applied, on the main thread. PreviewWindowPort wraps one window behind
 * show, reload and hide calls, and sharedPreviewWindowPort makes one port on first use.
 */
#include "interface/panels/gallery/PreviewWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <vector>

#include "interface/panels/gallery/GalleryModel.h"
#include "platform/base/OperationQueue.h"
#include "platform/vips/VipsThumbnailRenderer.h"

namespace zt::ui {

namespace {

std::vector<PreviewController*>& controllers() {
    // A static list shared by every window; open scans it from the back.
    static std::vector<PreviewController*> list;
    return list;
}

std::vector<QPointer<PreviewWindow>>& windows() {
    // Each entry nulls itself when its window is deleted.
    static std::vector<QPointer<PreviewWindow>> list;
    return list;
}

}  // namespace

void registerPreviewController(PreviewController* controller) {
    // Unregistering first keeps a single entry and moves a re-registered controller to the back.
    unregisterPreviewController(controller);
    controllers().push_back(controller);
}

void unregisterPreviewController(PreviewController* controller) {
    auto& list = controllers();
    list.erase(std::remove(list.begin(), list.end(), controller), list.end());
    // Each window served by this controller drops it and hides.
    for (auto& window : windows())
        if (window) window->controllerWillGo(controller);
}

PreviewWindow::PreviewWindow(PreviewImageLoader loader, QWidget* parent)
    : QWidget(parent, Qt::Window),
      loader_(loader ? std::move(loader) : PreviewImageLoader(uprightImage)),
      queue_(std::make_unique<OperationQueue>("PreviewQueue", 1)) {
    setObjectName("previewWindow");
    setWindowTitle("Preview");
    // Closing this window never counts toward quitting the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(900, 700);
    windows().push_back(this);
}

PreviewWindow::~PreviewWindow() {
    // The controller is told before the queue goes. A running load then finds the QPointer null.
    endControl();
    queue_->cancelAllOperations();
    queue_.reset();  // waits for a load under way; its result finds the window gone
    auto& list = windows();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const QPointer<PreviewWindow>& w) { return !w || w == this; }),
               list.end());
}

void PreviewWindow::open() {
    PreviewController* chosen = nullptr;
    auto& list = controllers();
    // Searching from the back picks the latest accepting controller. A change of controller ends
    // the old one's control and starts again at the first item.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->acceptsPreviewPanelControl()) {
            chosen = *it;
            break;
        }
    if (chosen != controller_) {
        endControl();
        controller_ = chosen;
        index_ = 0;
        if (controller_) controller_->beginPreviewPanelControl(*this);
    }
    // The window is shown, raised and activated even when no controller accepted.
    show();
    raise();
    activateWindow();
}

void PreviewWindow::reloadData() {
    // Unlike the widget, this never takes control; it only reshows from the current controller.
    showCurrent();
}

void PreviewWindow::dismiss() {
    // Hiding comes first; ending control then tells the controller.
    hide();
    endControl();
}

void PreviewWindow::setCurrentPreviewItemIndex(int index) {
    index_ = index;
    showCurrent();
}

void PreviewWindow::controllerWillGo(PreviewController* controller) {
    if (controller != controller_) return;
    controller_ = nullptr;  // it cannot be told any more
    // The file and picture stay until the next endControl.
    hide();
}

void PreviewWindow::endControl() {
    PreviewController* controller = std::exchange(controller_, nullptr);
    if (controller) controller->endPreviewPanelControl(*this);
    file_.reset();
    picture_ = QPixmap();
}

int PreviewWindow::maxSide() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return 2048;
    const QSize size = s->geometry().size() * s->devicePixelRatio();
    // Example: 2560x1440 at ratio 1 gives 2560. The side is clamped to 512..8192, or 2048 with no
    // screen.
    return std::clamp(std::max(size.width(), size.height()), 512, 8192);
}

void PreviewWindow::showCurrent() {
    const int count = controller_ ? controller_->numberOfPreviewItems() : 0;
    if (count <= 0) {
        index_ = 0;
        file_.reset();
        picture_ = QPixmap();
        setWindowTitle("Preview");
        update();
        return;
    }
    // Example: index 9 with 3 items becomes 2.
    index_ = std::clamp(index_, 0, count - 1);
    auto file = controller_->previewItem(index_);
    // A same file with no picture yet, or one that failed to load, is requested again.
    if (file == file_ && !picture_.isNull()) return;
    file_ = file;
    picture_ = QPixmap();
    setWindowTitle(file ? QString("%1 (%2 of %3)")
                              .arg(QString::fromStdString(file->filename().string()))
                              .arg(index_ + 1)
                              .arg(count)
                        : QString("Preview"));
    update();
    if (!file) return;
    // The request number lets a result be applied only if no newer load began.
    const unsigned long long request = ++request_;
    QPointer<PreviewWindow> self(this);
    const int side = maxSide();
    queue_->cancelAllOperations();  // an older load not yet started is not needed
    // The task holds copies of the path and loader, never the window's members.
    queue_->addOperation([self, request, side, path = *file, loader = loader_](const Operation& op) {
        if (op.isCancelled()) return;
        ImageRef image = loader(path, side);  // on the worker: decode and shrink
        QMetaObject::invokeMethod(
            qApp,
            [self, request, image] {
                if (!self || request != self->request_) return;
                // A null image leaves the picture null, so "Loading…" keeps showing.
                if (image) self->picture_ = pixmapFromImage(*image);  // main thread
                self->update();
            },
            Qt::QueuedConnection);
    });
}

void PreviewWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(30, 30, 30));
    if (picture_.isNull()) {
        p.setPen(QColor(200, 200, 200));
        p.drawText(rect(), Qt::AlignCenter, file_ ? QString("Loading…") : QString("No image"));
        return;
    }
    // Example: a 3000x2000 picture in a 900x700 window scales to 900x600. A 300x200 picture stays
    // at its own size instead of being enlarged.
    QSize fitted = picture_.deviceIndependentSize().toSize();
    fitted.scale(size(), Qt::KeepAspectRatio);
    if (fitted.width() > picture_.width() || fitted.height() > picture_.height()) {
        // Never enlarged beyond its pixels.
        fitted = picture_.size();
        fitted = fitted.boundedTo(size());
    }
    // The picture is centred.
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawPixmap(target, picture_);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    // The controller handles a key first; if it takes it, the arrows below do not run.
    if (controller_ && controller_->handlePreviewKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    const int count = controller_ ? controller_->numberOfPreviewItems() : 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (index_ > 0) setCurrentPreviewItemIndex(index_ - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (index_ + 1 < count) setCurrentPreviewItemIndex(index_ + 1);
        break;
    case Qt::Key_Escape:
        // Escape hides the window and hands control back.
        dismiss();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    // A close from the window system ends control just like dismiss.
    endControl();
    QWidget::closeEvent(event);
}

// The port owns a window created with no parent; window_ turns null if the window is deleted
// elsewhere.
PreviewWindowPort::PreviewWindowPort(PreviewImageLoader loader) : window_(new PreviewWindow(std::move(loader))) {}

// Deleting through data() deletes nothing when the window is already gone.
PreviewWindowPort::~PreviewWindowPort() { delete window_.data(); }

bool PreviewWindowPort::isVisible() const { return window_ && window_->isVisible(); }

// Opening picks the controller again and brings the window to the front.
void PreviewWindowPort::makeKeyAndOrderFront() {
    if (window_) window_->open();
}

void PreviewWindowPort::reloadData() {
    if (window_) window_->reloadData();
}

// Hiding ends control but keeps the window for the next open.
void PreviewWindowPort::orderOut() {
    if (window_) window_->dismiss();
}

void PreviewWindowPort::close() {
    // Closing only hides; the window lives as long as the port.
    if (window_) window_->dismiss();
}

namespace {
PreviewWindowPort*& sharedPort() {
    // A static pointer, null until the first call to sharedPreviewWindowPort.
    static PreviewWindowPort* port = nullptr;
    return port;
}
}  // namespace

PreviewWindowPort& sharedPreviewWindowPort() {
    // Made on the first request and never deleted.
    if (!sharedPort()) sharedPort() = new PreviewWindowPort();  // lives for the run
    return *sharedPort();
}

// Checks for the port without creating it.
bool sharedPreviewWindowPortExists() { return sharedPort() != nullptr; }

}  // namespace zt::ui
