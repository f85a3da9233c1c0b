#include "interface/panels/folders/DropView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>

#include "AppLogic/Data/DataReducer.h"
#include "interface/panels/folders/FolderRules.h"

namespace zt::ui {

namespace {

// The dragged folder, when the drag carries one as its first item.
std::optional<FileUrl> draggedFolder(const QMimeData* data) {
    if (!data) return std::nullopt;
    auto path = firstDraggedPath(*data);
    if (!path || !isFolder(*path)) return std::nullopt;
    return path;
}

}  // namespace

DropView::DropView(PanelEnvironment& environment, QWidget* parent) : QWidget(parent), environment_(environment) {
    setAcceptDrops(true);
}

// Entering is moving onto the view for the first time.
void DropView::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void DropView::dragMoveEvent(QDragMoveEvent* event) {
    const auto action = folderDropAction(event->possibleActions());
    if (action && delegate_ && draggedFolder(event->mimeData())) {
        event->setDropAction(*action);
        event->accept();
    } else {
        event->ignore();
    }
}

void DropView::dropEvent(QDropEvent* event) {
    // Checked again here: a file or a page address must never become a root.
    const auto folder = draggedFolder(event->mimeData());
    const auto action = folderDropAction(event->possibleActions());
    if (!folder || !action) {
        event->ignore();
        return;
    }
    event->setDropAction(*action);
    event->accept();
    // The drag source is still waiting for the answer; the folder is added after.
    auto add = [self = QPointer<DropView>(this), url = *folder] {
        if (!self) return;
        self->fileURL_ = url;
        if (self->delegate_ && self->environment_.perform)
            self->environment_.perform(UserAction::folder{FolderUserAction::appendRoot{url}});
    };
    if (environment_.mainQueue) {
        environment_.mainQueue->post(add);
    } else {
        QTimer::singleShot(0, this, add);
    }
}

}  // namespace zt::ui
