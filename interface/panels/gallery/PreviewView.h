#pragma once
// The preview's contents: one image at a time, upright and fitted to the view,
// stepping through a list with the arrow keys. The list comes from whoever
// controls the preview (the gallery panel) while the view is shown; that
// controller sees the keys first and closes the preview on Space. It sits in
// the program's preview window, or stands alone as a window of its own.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/vips/ThumbnailRenderer.h"

namespace zt {
class OperationQueue;
}

namespace zt::ui {

class PreviewView;

// The data source and delegate of the preview.
class PreviewController {
public:
    virtual ~PreviewController() = default;
    virtual bool acceptsPreviewPanelControl() const = 0;
    virtual void beginPreviewPanelControl(PreviewView& view) = 0;
    virtual void endPreviewPanelControl(PreviewView& view) = 0;
    virtual int numberOfPreviewItems() const = 0;
    virtual std::optional<std::filesystem::path> previewItem(int index) const = 0;
    // A key pressed in the preview; true when the controller handled it.
    virtual bool handlePreviewKey(int key, Qt::KeyboardModifiers modifiers) = 0;
};

// Controllers offer themselves while they live; the latest one that accepts
// serves the preview when it opens.
void registerPreviewController(PreviewController* controller);
void unregisterPreviewController(PreviewController* controller);

// Loads the picture for a file, fitted into maxSide x maxSide; runs on a worker.
using PreviewImageLoader = std::function<ImageRef(const std::filesystem::path& file, int maxSide)>;

class PreviewView final : public QWidget {
    Q_OBJECT
public:
    explicit PreviewView(PreviewImageLoader loader = {}, QWidget* parent = nullptr);
    ~PreviewView() override;

    // Asks the controller for the list again and shows the current item.
    void reloadData();

    int currentPreviewItemIndex() const { return index_; }
    void setCurrentPreviewItemIndex(int index);
    PreviewController* controller() const { return controller_; }
    // The file on show and whether its picture has arrived.
    std::optional<std::filesystem::path> currentFile() const { return file_; }
    bool hasPicture() const { return !picture_.isNull(); }
    // No picture could be made of the file on show.
    bool isUnreadable() const { return unreadable_; }
    // Ends control when the controller goes away.
    void controllerWillGo(PreviewController* controller);

protected:
    // Shown: the latest controller that accepts takes control, from its first item.
    void showEvent(QShowEvent* event) override;
    // Hidden: its control ends (it learns the last item shown).
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void takeControl();
    void endControl();
    void showCurrent();
    int maxSide() const;

    PreviewImageLoader loader_;
    std::unique_ptr<OperationQueue> queue_;
    PreviewController* controller_ = nullptr;
    int index_ = 0;
    std::optional<std::filesystem::path> file_;
    QPixmap picture_;
    bool unreadable_ = false;
    unsigned long long request_ = 0;  // only the latest load is shown
};

}  // namespace zt::ui
