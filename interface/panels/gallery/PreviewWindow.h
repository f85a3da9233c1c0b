#pragma once
// The preview: a window of our own that shows one image at a time, upright and
// fitted to the window, and steps through a list with the arrow keys. The list
// comes from whoever controls the preview (the gallery panel), which also
// sees the keys first: it closes the preview on Space.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "AppLogic/Interface/WindowPorts.h"
#include "platform/vips/ThumbnailRenderer.h"

namespace zt {
class OperationQueue;
}

namespace zt::ui {

class PreviewWindow;

// The data source and delegate of the preview.
class PreviewController {
public:
    virtual ~PreviewController() = default;
    virtual bool acceptsPreviewPanelControl() const = 0;
    virtual void beginPreviewPanelControl(PreviewWindow& window) = 0;
    virtual void endPreviewPanelControl(PreviewWindow& window) = 0;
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

class PreviewWindow final : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(PreviewImageLoader loader = {}, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // Finds its controller, shows itself in front and starts at the first item.
    void open();
    // Asks the controller for the list again and shows the current item.
    void reloadData();
    // Hides; the controller's control ends (it learns the last item shown).
    void dismiss();

    int currentPreviewItemIndex() const { return index_; }
    void setCurrentPreviewItemIndex(int index);
    PreviewController* controller() const { return controller_; }
    // The file on show and whether its picture has arrived (for tests).
    std::optional<std::filesystem::path> currentFile() const { return file_; }
    bool hasPicture() const { return !picture_.isNull(); }
    // Ends control when the controller goes away.
    void controllerWillGo(PreviewController* controller);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void endControl();
    void showCurrent();
    int maxSide() const;

    PreviewImageLoader loader_;
    std::unique_ptr<OperationQueue> queue_;
    PreviewController* controller_ = nullptr;
    int index_ = 0;
    std::optional<std::filesystem::path> file_;
    QPixmap picture_;
    unsigned long long request_ = 0;  // only the latest load is shown
};

// The preview as the interface reducer sees it (WindowPorts::sharedPreviewPanel).
class PreviewWindowPort final : public PreviewPanel {
public:
    explicit PreviewWindowPort(PreviewImageLoader loader = {});
    ~PreviewWindowPort() override;
    bool isVisible() const override;
    void makeKeyAndOrderFront() override;
    void reloadData() override;
    void orderOut() override;
    void close() override;
    PreviewWindow* window() const { return window_; }

private:
    QPointer<PreviewWindow> window_;
};

// The program's one preview, made on first use (main thread).
PreviewWindowPort& sharedPreviewWindowPort();
bool sharedPreviewWindowPortExists();

}  // namespace zt::ui
