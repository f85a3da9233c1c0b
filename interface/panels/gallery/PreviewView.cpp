/*
 * A preview widget that shows one picture at a time for whichever registered controller takes
 * control while it is visible. Controllers and live views sit in two shared lists: showing the
 * view picks the latest accepting controller, and unregistering a controller clears it from every
 * view it served. Each showCurrent numbers a load request and runs the loader on the queue. The
 * result comes back to the main thread and is applied only if it is still the latest request;
 * otherwise the view paints a placeholder or an unreadable notice.
 */
#include "interface/panels/gallery/PreviewView.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <vector>

#include "interface/controls/base/PlainText.h"
#include "interface/panels/gallery/GalleryCell.h"
#include "interface/panels/gallery/GalleryModel.h"
#include "platform/base/OperationQueue.h"
#include "platform/vips/VipsThumbnailRenderer.h"

namespace zt::ui {

namespace {

std::vector<PreviewController*>& controllers() {
    // A function-local static, made on first use; takeControl reads it from the back, so order
    // matters.
    static std::vector<PreviewController*> list;
    return list;
}

std::vector<QPointer<PreviewView>>& windows() {
    // QPointer entries turn null once their view is destroyed, so the loops below skip dead views.
    static std::vector<QPointer<PreviewView>> list;
    return list;
}

}  // namespace

void registerPreviewController(PreviewController* controller) {
    // Removing first keeps each controller in the list once and moves one that registers again to
    // the back, making it the latest.
    unregisterPreviewController(controller);
    controllers().push_back(controller);
}

void unregisterPreviewController(PreviewController* controller) {
    auto& list = controllers();
    list.erase(std::remove(list.begin(), list.end(), controller), list.end());
    // Each view served by this controller drops it, so none keeps a pointer to it.
    for (auto& window : windows())
        if (window) window->controllerWillGo(controller);
}

PreviewView::PreviewView(PreviewImageLoader loader, QWidget* parent)
    : QWidget(parent),
      loader_(loader ? std::move(loader) : PreviewImageLoader(uprightImage)),
      queue_(std::make_unique<OperationQueue>("PreviewQueue", 1)) {
    setObjectName("previewView");
    setFocusPolicy(Qt::StrongFocus);
    // Closing this widget never counts toward quitting the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(200, 150);
    windows().push_back(this);
}

PreviewView::~PreviewView() {
    // Control ends before the queue goes so the controller is told. A load still in flight then
    // finds the QPointer null and drops its result.
    endControl();
    queue_->cancelAllOperations();
    queue_.reset();  // waits for a load under way; its result finds the window gone
    auto& list = windows();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const QPointer<PreviewView>& w) { return !w || w == this; }),
               list.end());
}

void PreviewView::takeControl() {
    PreviewController* chosen = nullptr;
    auto& list = controllers();
    // Searching from the back picks the most recently registered controller that accepts. If none
    // accepts, the view is left with no controller and shows "No image".
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->acceptsPreviewPanelControl()) {
            chosen = *it;
            break;
        }
    // Keeping the same controller keeps its index and picture.
    if (chosen == controller_) return;
    endControl();
    controller_ = chosen;
    index_ = 0;
    if (controller_) controller_->beginPreviewPanelControl(*this);
}

void PreviewView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;  // restored from the dock: the same preview
    takeControl();
    showCurrent();
    setFocus(Qt::OtherFocusReason);
}

void PreviewView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;  // minimised: still the same preview
    endControl();
}

void PreviewView::reloadData() {
    // A view that is shown without a controller tries again here, for a controller that registered
    // after the show.
    if (!controller_ && isVisible()) takeControl();
    showCurrent();
}

void PreviewView::setCurrentPreviewItemIndex(int index) {
    index_ = index;
    showCurrent();
}

void PreviewView::controllerWillGo(PreviewController* controller) {
    if (controller != controller_) return;
    // endPreviewPanelControl is not called, since the controller is being removed.
    controller_ = nullptr;  // it cannot be told any more
    file_.reset();
    picture_ = QPixmap();
    unreadable_ = false;
    update();
}

void PreviewView::endControl() {
    PreviewController* controller = std::exchange(controller_, nullptr);
    if (controller) controller->endPreviewPanelControl(*this);
    file_.reset();
    picture_ = QPixmap();
    unreadable_ = false;
}

int PreviewView::maxSide() const {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return 2048;
    // Example: a 1920x1080 screen at ratio 2 gives 3840. Results are clamped to 512..8192, and
    // with no screen the side is 2048.
    const QSize size = s->geometry().size() * s->devicePixelRatio();
    return std::clamp(std::max(size.width(), size.height()), 512, 8192);
}

void PreviewView::showCurrent() {
    const int count = controller_ ? controller_->numberOfPreviewItems() : 0;
    if (count <= 0) {
        index_ = 0;
        file_.reset();
        picture_ = QPixmap();
        unreadable_ = false;
        update();
        return;
    }
    // Example: index 7 with 5 items becomes 4.
    index_ = std::clamp(index_, 0, count - 1);
    auto file = controller_->previewItem(index_);
    // Same file is skipped only once its load has settled; asking while it is still loading starts
    // the load again.
    if (file == file_ && (!picture_.isNull() || unreadable_)) return;  // already shown
    file_ = file;
    picture_ = QPixmap();
    unreadable_ = false;
    // One arg call: a "%2" in the name stays text.
    window()->setWindowTitle(file ? plainWindowTitle(QString("%1 (%2 of %3)")
                                                    .arg(QString::fromStdString(file->filename().string()),
                                                         QString::number(index_ + 1), QString::number(count)))
                                  : QString("Preview"));
    update();
    if (!file) return;
    // Each load gets a new number; a result carrying an older number is ignored.
    const unsigned long long request = ++request_;
    QPointer<PreviewView> self(this);
    const int side = maxSide();
    queue_->cancelAllOperations();  // an older load not yet started is not needed
    // The path and loader are copied into the task so the worker never touches the view's members.
    queue_->addOperation([self, request, side, path = *file, loader = loader_](const Operation& op) {
        if (op.isCancelled()) return;
        ImageRef image = loader(path, side);  // on the worker: decode and shrink
        // The result goes through qApp on a queued call, which puts it on the main thread where
        // the pixmap is made.
        QMetaObject::invokeMethod(
            qApp,
            [self, request, image] {
                if (!self || request != self->request_) return;
                if (image) self->picture_ = pixmapFromImage(*image);  // main thread
                // No image, or a pixmap that failed to convert, marks the file unreadable.
                self->unreadable_ = self->picture_.isNull();
                self->update();
            },
            Qt::QueuedConnection);
    });
}

void PreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(30, 30, 30));
    if (unreadable_) {
        paintUnreadable(p, rect().adjusted(16, 16, -16, -16));
        return;
    }
    if (picture_.isNull()) {
        p.setPen(QColor(200, 200, 200));
        p.drawText(rect(), Qt::AlignCenter, file_ ? QString("Loading…") : QString("No image"));
        return;
    }
    // Example: a 4000x3000 picture in an 800x600 view scales to 800x600. A 400x300 picture would
    // be enlarged to 800x600, so it is kept at 400x300 instead.
    QSize fitted = picture_.deviceIndependentSize().toSize();
    fitted.scale(size(), Qt::KeepAspectRatio);
    if (fitted.width() > picture_.width() || fitted.height() > picture_.height()) {
        // Never enlarged beyond its pixels.
        fitted = picture_.size();
        fitted = fitted.boundedTo(size());
    }
    // The picture is centred; the margins stay dark.
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawPixmap(target, picture_);
}

void PreviewView::keyPressEvent(QKeyEvent* event) {
    // The controller sees every key first.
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
        // Stepping stops at the last item.
        if (index_ + 1 < count) setCurrentPreviewItemIndex(index_ + 1);
        break;
    case Qt::Key_Escape:
        window()->close();  // the program's preview window turns that into its close intent
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

}  // namespace zt::ui
